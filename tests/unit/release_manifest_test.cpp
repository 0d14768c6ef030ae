/*
 * Tests the reading of the update feed. parse_json_document turns text into a value plus a list of
 * repeated members. read_release_manifest turns that document into a ReleaseManifest or an error
 * text. select_release_archive then chooses the url and signature for this platform by trying
 * kKeys in order. The local read() chains the first two, so JSON that cannot be parsed and a
 * manifest that does not fit both come back as error text. The cases cover both manifest shapes,
 * the choice of platform, each refusal with the text it must contain, and the rollout share.
 */
#include <gtest/gtest.h>

#include "update/json_document.hpp"
#include "update/release_manifest.hpp"

namespace plomira::update {
namespace {

// Tried in this order: the bundle key first, then the plain platform key.
const std::vector<std::string> kKeys = {"linux-x86_64-app", "linux-x86_64"};
// Equals the flat manifest's signature member text exactly, so the selected archive hands the
// signature on as written.
constexpr std::string_view kSig = "c2lnbmF0dXJl";

// A parse failure gets the "not JSON: " prefix before it joins the manifest's own error texts.
std::expected<ReleaseManifest, std::string> read(std::string_view text) {
  auto document = parse_json_document(text);
  if (!document) return std::unexpected("not JSON: " + document.error());
  return read_release_manifest(*document);
}

TEST(JsonDocument, ListsRepeatedMembersWithTheirPlace) {
  auto document =
      parse_json_document(R"({"a":1,"a":2,"l":[{"x":1},{"y":1,"y":2}],"o":{"p":{"q":1,"q":1}}})");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->value["a"], 2);
  // Each repeat is listed with the path of its enclosing object: the top level is an empty path,
  // and an array index is given as a string ("1"). The value keeps the last occurrence, so a reads
  // as 2.
  EXPECT_EQ(document->duplicates,
            (std::vector<DuplicateMember>{{{}, "a"}, {{"l", "1"}, "y"}, {{"o", "p"}, "q"}}));
  // Empty text and text after the value are refused; whitespace around a single value is accepted.
  EXPECT_FALSE(parse_json_document(""));
  EXPECT_FALSE(parse_json_document("{\"a\":1} x"));
  EXPECT_TRUE(parse_json_document(" \n[1] \n"));
}

// Whatever a feed body holds, the reader answers with a value or an error text and never throws.
TEST(JsonDocument, RefusesWhatItCannotReadWithoutThrowing) {
  struct Case {
    std::string text;
    std::string_view error_part;
  };
  const Case cases[] = {
      {R"({"version":"1.0.0","ignored":1e400})", "out_of_range"},
      {R"({"n":2e333})", "out_of_range"},
      {R"([-1e400])", "out_of_range"},
      {"", "parse_error"},
      {"[1,", "parse_error"},
      {"\"\xff\"", "parse_error"},  // not UTF-8
      {std::string(513, '[') + std::string(513, ']'), "nests deeper than 512 levels"},
  };
  for (const auto& [text, error_part] : cases) {
    SCOPED_TRACE(text);
    std::expected<JsonDocument, std::string> document;
    ASSERT_NO_THROW(document = parse_json_document(text));
    ASSERT_FALSE(document);
    EXPECT_NE(document.error().find(error_part), std::string::npos) << document.error();
  }
  // Nesting up to the limit is read; brackets inside strings do not count.
  EXPECT_TRUE(parse_json_document(std::string(512, '[') + "\"[[{\"" + std::string(512, ']')));
  // Within range it is an ordinary number.
  auto large = parse_json_document("[1e300, 18446744073709551616]");
  ASSERT_TRUE(large) << large.error();
  EXPECT_DOUBLE_EQ(large->value[0].get<double>(), 1e300);
}

TEST(ReleaseManifest, ReadsBothShapes) {
  auto flat = read(R"({"version":"v0.2.0","notes":"n","pub_date":"2020-06-22T19:25:57Z",
                       "url":"https://dl.example/p.tar.gz","signature":"c2lnbmF0dXJl",
                       "unknown":[1,2]})");
  ASSERT_TRUE(flat) << flat.error();
  // A leading v is dropped, so "v0.2.0" reads as 0.2.0.
  EXPECT_EQ(flat->version.to_string(), "0.2.0");
  EXPECT_EQ(flat->notes, "n");
  EXPECT_EQ(flat->pub_date, "2020-06-22T19:25:57Z");
  // With no platforms map, the top-level url and signature serve as the archive.
  auto flat_archive = select_release_archive(*flat, kKeys);
  ASSERT_TRUE(flat_archive);
  EXPECT_EQ(flat_archive->url.href(), "https://dl.example/p.tar.gz");
  EXPECT_EQ(flat_archive->signature, kSig);

  // The platform entry wins over top-level url and signature.
  auto map = read(R"({"name":"1.0.0","notes":null,"pub_date":null,
    "url":"https://dl.example/top.tar.gz","signature":"top",
    "platforms":{"darwin-x86_64":{"url":"https://dl.example/mac.tar.gz","signature":"mac"},
                 "linux-x86_64":{"url":"https://dl.example/linux.tar.gz","signature":"linux",
                                 "extra":true}}})");
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(map->version.to_string(), "1.0.0");
  EXPECT_EQ(map->notes, std::nullopt);
  // linux-x86_64-app is absent here, so the second key, linux-x86_64, is taken. Both the darwin
  // entry and the top-level pair are passed over.
  auto archive = select_release_archive(*map, kKeys);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(archive->url.href(), "https://dl.example/linux.tar.gz");
  EXPECT_EQ(archive->signature, "linux");
}

TEST(ReleaseManifest, PrefersTheBundleKeyOverThePlainPlatformKey) {
  auto map = read(R"({"version":"1.0.0","platforms":{
    "linux-x86_64":{"url":"https://dl.example/plain","signature":"a"},
    "linux-x86_64-app":{"url":"https://dl.example/app","signature":"b"}}})");
  ASSERT_TRUE(map);
  EXPECT_EQ(select_release_archive(*map, kKeys)->url.href(), "https://dl.example/app");
}

TEST(ReleaseManifest, MapWithoutThisPlatformNamesTheKeysTried) {
  auto map = read(R"({"version":"0.1.4","platforms":{
    "linux-aarch64":{"url":"https://dl.example/arm","signature":"a"}}})");
  ASSERT_TRUE(map) << map.error();
  auto archive = select_release_archive(*map, kKeys);
  ASSERT_FALSE(archive);
  // The error lists every key tried, in the order they were tried.
  EXPECT_EQ(archive.error(),
            "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found "
            "in the response `platforms` object");
}

TEST(ReleaseManifest, RefusesManifestsThatDoNotFit) {
  struct Case {
    std::string_view json, error;  // error: a text the description must contain
  };
  // An empty error text matches any refusal, since find of an empty string succeeds at position 0.
  for (auto [json, error] : {
           Case{R"({"version":"1.0","url":"https://a/x","signature":"s"})", "patch version"},
           Case{R"({"version":"V1.0.0","url":"https://a/x","signature":"s"})", ""},
           Case{R"({"version":null,"url":"https://a/x","signature":"s"})", "invalid type: null"},
           Case{R"({"version":100,"url":"https://a/x","signature":"s"})", "invalid type"},
           Case{R"({"url":"https://a/x","signature":"s"})", "missing field `version`"},
           Case{R"({"version":"1.0.0","name":"1.0.0","url":"https://a/x","signature":"s"})",
                "duplicate field `version`"},
           Case{R"({"version":"1.0.0","version":"1.0.0","url":"https://a/x","signature":"s"})",
                "duplicate field `version`"},
           Case{R"({"version":"1.0.0","url":"https://a/x","signature":"s","signature":"t"})",
                "duplicate field `signature`"},
           Case{R"({"version":"1.0.0","platforms":{"linux-x86_64":
                   {"url":"https://a/x","url":"https://a/y","signature":"s"}}})",
                "duplicate field `url`"},
           Case{R"({"version":"1.0.0","url":"https://a/x"})",
                "the `signature` field was not set on the updater response"},
           Case{R"({"version":"1.0.0","signature":"s"})",
                "the `url` field was not set on the updater response"},
           Case{R"({"version":"1.0.0","url":null,"signature":"s"})",
                "the `url` field was not set on the updater response"},
           Case{R"({"version":"1.0.0","url":"/x.tar.gz","signature":"s"})",
                "relative URL without a base"},
           Case{R"({"version":"1.0.0","url":"x.tar.gz","signature":"s","platforms":{}})",
                "relative URL without a base"},
           Case{R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"rel","signature":"s"}}})",
                "relative URL without a base"},
           Case{R"({"version":"1.0.0","platforms":{"other-os":{"url":"https://a/x"}}})",
                "missing field `signature`"},
           Case{R"({"version":"1.0.0","platforms":{"other-os":null}})", "invalid type: null"},
           Case{R"({"version":"1.0.0","platforms":[]})", "invalid type"},
           Case{
               R"({"version":"1.0.0","url":"https://a/x","signature":"s","pub_date":"2020-06-22"})",
               "invalid value for `pub_date`: "},
           Case{R"({"version":"1.0.0","url":"https://a/x","signature":"s",
                   "pub_date":"2020-13-22T00:00:00Z"})",
                "invalid value for `pub_date`: "},
           Case{R"({"version":"1.0.0","url":"https://a/x","signature":"s","notes":5})",
                "invalid type"},
           Case{R"(["1.0.0"])", "invalid type"},
       }) {
    // Each case must be refused, and its description must contain the case's text.
    auto manifest = read(json);
    ASSERT_FALSE(manifest) << json;
    EXPECT_NE(manifest.error().find(error), std::string::npos)
        << json << "\n  gave: " << manifest.error();
  }
}

TEST(ReleaseManifest, AcceptsWhatTheFormatAllows) {
  for (std::string_view json : {
           R"({"version":"vv1.0.0","url":"https://a/x","signature":"s"})",
           R"({"version":"1.0.0","url":"https://a/x","signature":"s","pub_date":null})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/x","signature":"s"}},
               "signature":null,"url":null})",
           // Repeated unknown members and repeated platform keys are ordinary JSON.
           R"({"version":"1.0.0","url":"https://a/x","signature":"s","x":1,"x":2})",
       }) {
    auto manifest = read(json);
    EXPECT_TRUE(manifest) << json << ": " << manifest.error();
  }
}

// "rollout" is a whole percentage; anything else fails the manifest, so that a slip never offers a
// release to everyone.
TEST(ReleaseManifest, ReadsTheRolloutOrRefusesTheManifest) {
  struct Case {
    std::string_view rollout;              // the member's JSON text; empty: absent
    std::optional<unsigned> read;          // what it reads as; nothing: the manifest is refused
    std::string_view error = "`rollout`";  // for a refusal, a text the description contains
  };
  for (const auto& [rollout, read_as, error] : {
           Case{"", 100},
           Case{"null", 100},
           Case{"0", 0},
           Case{"-0", 0},
           Case{"1", 1},
           Case{"25", 25},
           Case{"100", 100},
           Case{"101", std::nullopt, "invalid value for `rollout`: integer `101`"},
           Case{"-1", std::nullopt, "invalid value for `rollout`: integer `-1`"},
           Case{"4294967396", std::nullopt, "invalid value"},  // 100 more than 32 bits hold
           Case{"18446744073709551616", std::nullopt, "floating point"},
           Case{"50.0", std::nullopt, "invalid type: floating point `50.0`"},
           Case{"0.5", std::nullopt, "expected an integer from 0 to 100"},
           Case{"1e2", std::nullopt, "floating point"},
           Case{R"("50%")", std::nullopt, R"(invalid type: string "50%")"},
           Case{R"("50")", std::nullopt, "string"},
           Case{"true", std::nullopt, "boolean"},
           Case{"[50]", std::nullopt, "sequence"},
           Case{R"({"share":50})", std::nullopt, "map"},
       }) {
    // The member is spliced into an otherwise valid flat manifest, so only the rollout value
    // decides the outcome. An empty rollout leaves the member out.
    const std::string json =
        R"({"version":"1.0.0","url":"https://a/x","signature":"s")" +
        (rollout.empty() ? std::string() : R"(,"rollout":)" + std::string(rollout)) + "}";
    SCOPED_TRACE(json);
    auto manifest = read(json);
    if (read_as) {
      ASSERT_TRUE(manifest) << manifest.error();
      EXPECT_EQ(manifest->rollout, *read_as);
    } else {
      // The streamed message reads manifest->rollout only when the assertion fails, that is, only
      // when the manifest was wrongly accepted.
      ASSERT_FALSE(manifest) << "read as " << manifest->rollout;
      EXPECT_NE(manifest.error().find(error), std::string::npos) << manifest.error();
    }
  }
  // Twice is refused like any repeated member.
  auto twice = read(R"({"version":"1.0.0","url":"https://a/x","signature":"s",
                        "rollout":100,"rollout":5})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `rollout`");
}

}  // namespace
}  // namespace plomira::update
