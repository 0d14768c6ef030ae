/*
 * Checks that shell_quote wraps text in single quotes so that /bin/sh reads every character
 * literally. Each embedded quote becomes '\'': "it's" turns into 'it', then \', then 's'.
 */
#include "update/shell_quote.hpp"

#include <gtest/gtest.h>

#include "install_fixture.hpp"

namespace plomira::update {
namespace {

using namespace testing;

struct QuoteCase {
  std::string text;
  std::string quoted;
};

TEST(ShellQuoteTest, EveryCharacterStaysLiteral) {
  const QuoteCase cases[] = {
      {"plain", "'plain'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"back\\slash", "'back\\slash'"},
      {"with space", "'with space'"},
      {"new\nline", "'new\nline'"},
      {"$(touch x) `id` $HOME *", "'$(touch x) `id` $HOME *'"},
  };
  ScratchDir scratch;
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(shell_quote(text), quoted);
    // The real shell reads it back as exactly the text, and runs nothing.
    const auto out = scratch / "out";
    // The scratch path is quoted as well, and printf %s writes the text unchanged into out. The
    // file "x" must not appear, since only running $(touch x) would create it.
    ASSERT_EQ(run({"/bin/sh", "-c",
                   "cd " + shell_quote(scratch.path().string()) + " && printf %s " +
                       shell_quote(text) + " > out"}),
              0);
    EXPECT_EQ(read_file(out), text);
    EXPECT_FALSE(fs::exists(scratch / "x"));
  }
}

}  // namespace
}  // namespace plomira::update
