/*
 * Checks read_arguments, which runs a list of readers over one JSON value and yields either all
 * their results as a tuple or the first error. Readers can be Required or Optional member readers
 * or any callable returning std::expected. read_listener combines four of them and dumps the
 * result to one comparable string. Further tests check that readers stop after the first failure
 * and that move-only results come through.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/bridge/command_arguments.hpp"

namespace plomira::shell {
namespace {

using nlohmann::json;

// A point in the member "at", read with the same reader: as a module reads a nested object.
std::expected<json, std::string> at_point(const json& args) {
  // If args is not an object or has no "at" member, the reader gives null, so "at" behaves as
  // optional.
  if (!args.is_object() || !args.contains("at")) return json();
  // The nested read reports plain member names, so a fault shows as "x" or "y" with no path to
  // "at".
  const auto read = read_arguments(args["at"], Required<double>{"x"}, Required<double>{"y"});
  if (!read) return std::unexpected(read.error());
  const auto [x, y] = *read;
  // x and y are doubles, so an input of 1 and 2 dumps as 1.0 and 2.0.
  return json::array({x, y});
}

// What reading {event, handler, once?, at?} gives: the values as one array, or the error.
std::string read_listener(const json& args) {
  // Readers run in this order, so a fault in "event" hides any fault in a later member.
  const auto read =
      read_arguments(args, Required<std::string>{"event"}, Required<std::uint32_t>{"handler"},
                     Optional<bool>{"once"}, at_point);
  if (!read) return "error: " + read.error();
  const auto& [event, handler, once, at] = *read;
  // An absent or null "once" dumps as null.
  return json::array({event, handler, once ? json(*once) : json(), at}).dump();
}

TEST(CommandArguments, ReadsAllOrTheFirstError) {
  struct Case {
    const char* what;
    json args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"all given",
       {{"event", "e"}, {"handler", 7}, {"once", true}, {"at", {{"x", 1}, {"y", 2}}}},
       R"(["e",7,true,[1.0,2.0]])"},
      {"optional ones left out", {{"event", "e"}, {"handler", 7}}, R"(["e",7,null,null])"},
      {"optional one null",
       {{"event", "e"}, {"handler", 7}, {"once", nullptr}},
       R"(["e",7,null,null])"},
      {"extra members are not read",
       {{"event", "e"}, {"handler", 7}, {"extra", {1, 2}}},
       R"(["e",7,null,null])"},
      {"integral float", {{"event", "e"}, {"handler", 7.0}}, R"(["e",7,null,null])"},

      {"missing first", {{"handler", 7}}, R"(error: missing required argument "event")"},
      {"missing second", {{"event", "e"}}, R"(error: missing required argument "handler")"},
      {"first of two faults wins", {{"event", 1}}, R"(error: invalid type for argument "event")"},
      {"not an object", json::array({"e", 7}), R"(error: missing required argument "event")"},
      {"null", json(), R"(error: missing required argument "event")"},
      {"wrong type",
       {{"event", "e"}, {"handler", "7"}},
       R"(error: invalid type for argument "handler")"},
      {"negative",
       {{"event", "e"}, {"handler", -1}},
       R"(error: argument "handler" must be a whole number from 0 to 4294967295)"},
      {"too large",
       {{"event", "e"}, {"handler", 4294967296}},
       R"(error: argument "handler" must be a whole number from 0 to 4294967295)"},
      {"fraction",
       {{"event", "e"}, {"handler", 1.5}},
       R"(error: argument "handler" must be a whole number from 0 to 4294967295)"},
      {"optional of the wrong type",
       {{"event", "e"}, {"handler", 7}, {"once", "yes"}},
       R"(error: invalid type for argument "once")"},
      {"nested member missing",
       {{"event", "e"}, {"handler", 7}, {"at", {{"x", 1}}}},
       R"(error: missing required argument "y")"},
      {"nested member of the wrong type",
       {{"event", "e"}, {"handler", 7}, {"at", {{"x", "1"}, {"y", 2}}}},
       R"(error: invalid type for argument "x")"},
      {"nested not an object",
       {{"event", "e"}, {"handler", 7}, {"at", 3}},
       R"(error: missing required argument "x")"},
  };
  // Cases such as "integral float" show 7.0 accepted as a whole handler number, while 1.5, -1 and
  // 4294967296 share one range message.
  for (const auto& c : cases) EXPECT_EQ(read_listener(c.args), c.expected) << c.what;
}

TEST(CommandArguments, StopsAtTheFirstFailure) {
  // A reader that depends on an earlier one (the text of a menu object) must not run when the
  // earlier one failed.
  std::vector<std::string> asked;
  // Each reader records its name before reading, so the list of names shows which readers ran.
  const auto noting = [&asked](std::string name) {
    return [&asked, name](const json& args) {
      asked.push_back(name);
      return argument<int>(args, name);
    };
  };
  // Only "b" is missing, so reader "c" must never run even though its member is present.
  const auto read = read_arguments(json{{"a", 1}, {"c", 3}}, noting("a"), noting("b"), noting("c"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), R"(missing required argument "b")");
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
}

TEST(CommandArguments, ValuesMoveOut) {
  // A value that cannot be copied travels through.
  const auto owned = [](const json& args) -> std::expected<std::unique_ptr<int>, std::string> {
    // value() falls back to 0 when "n" is absent.
    return std::make_unique<int>(args.value("n", 0));
  };
  auto read = read_arguments(json{{"n", 5}, {"names", {"x", "y"}}}, owned,
                             Required<std::vector<std::string>>{"names"});
  ASSERT_TRUE(read);
  // The bindings refer into the result itself, so the unique_ptr is used where it lies and is not
  // copied.
  auto& [number, names] = *read;
  EXPECT_EQ(*number, 5);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace plomira::shell
