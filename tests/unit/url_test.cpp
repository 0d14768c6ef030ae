#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/percent_encoding.hpp"
#include "base/url.hpp"

namespace plomira::base {
namespace {

TEST(Url, SerialisesAbsoluteUrls) {
  struct Case {
    std::string_view input, href;
  };
  for (auto [input, href] : {
           Case{"https://Plomira.EXAMPLE/downloads/updates/latest.json",
                "https://plomira.example/downloads/updates/latest.json"},
           Case{"HTTPS://localhost:443", "https://localhost/"},
           Case{"https://localhost:18443", "https://localhost:18443/"},
           Case{"http://localhost:80/a", "http://localhost/a"},
           Case{"  https://a.example/x \n", "https://a.example/x"},
           Case{"https://a.example/a/./b/../c", "https://a.example/a/c"},
           Case{"https://a.example/a/%2e%2E/b/..", "https://a.example/"},
           Case{"https://a.example/../../x", "https://a.example/x"},
           Case{"https:\\\\a.example\\p\\q", "https://a.example/p/q"},
           Case{"https:a.example/p", "https://a.example/p"},
           Case{"https:///a.example/p", "https://a.example/p"},
           Case{"https://a.example/{{target}}/x y?v={{current_version}}&q=a b#f g",
                "https://a.example/%7B%7Btarget%7D%7D/x%20y?v={{current_version}}&q=a%20b#f%20g"},
           Case{"https://a.example/p?it's", "https://a.example/p?it%27s"},
           Case{"https://a.example/%41%zz", "https://a.example/%41%zz"},
           Case{"https://a.example/ü", "https://a.example/%C3%BC"},
           Case{"https://a.example?", "https://a.example/?"},
           Case{"https://user:p@ss@a.example/", "https://user:p%40ss@a.example/"},
           Case{"https://127.0.0.1:8443/f", "https://127.0.0.1:8443/f"},
           Case{"https://0x7f.1/", "https://127.0.0.1/"},
           Case{"https://2130706433/", "https://127.0.0.1/"},
           Case{"https://[0:0:0:0:0:0:0:1]:9/", "https://[::1]:9/"},
           Case{"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
           Case{"https://a%2Eexample/", "https://a.example/"},
           Case{"file:/tmp/x", "file:///tmp/x"},
           Case{"file://localhost/tmp/x", "file:///tmp/x"},
           Case{"mailto:someone@example.com", "mailto:someone@example.com"},
           Case{"custom://Host/a/../b", "custom://Host/b"},
       }) {
    auto url = Url::parse(input);
    ASSERT_TRUE(url) << input << ": " << url.error();
    EXPECT_EQ(url->href(), href) << input;
    // Serialising is stable: the written form reads back to itself.
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(Url, RefusesTextsThatAreNoAbsoluteUrl) {
  for (std::string_view input :
       {"", "/downloads/latest.json", "downloads/latest.json", "//a.example/x", "1https://a",
        "https://", "https://a.example:99999/", "https://a.example:8x/", "https://a b.example/",
        "https://a<b/", "https://exämple.com/", "https://[::1/", "https://[1:2]/",
        "https://256.0.0.1/", "https://1.2.3.4.5/", "https://09.1.1.1/", "http://:80/"}) {
    auto url = Url::parse(input);
    EXPECT_FALSE(url) << '"' << input << "\" read as " << url->href();
  }
}

TEST(Url, ExposesComponentsAndOrigin) {
  auto url = Url::parse("https://u:pw@LocalHost:18443/desktop/x?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "pw");
  EXPECT_EQ(url->host(), "localhost");
  EXPECT_EQ(url->port(), 18443);
  EXPECT_EQ(url->path(), "/desktop/x");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_EQ(url->origin(), "https://localhost:18443");
  EXPECT_TRUE(url->is_special());

  auto plain = Url::parse("https://a.example/");
  EXPECT_EQ(plain->port(), std::nullopt);
  EXPECT_EQ(plain->port_or_known_default(), 443);
  EXPECT_EQ(plain->query(), std::nullopt);
  EXPECT_EQ(plain->origin(), "https://a.example");
  EXPECT_EQ(Url::parse("data:text/plain,x")->origin(), "null");
}

TEST(PercentEncoding, VersionSetEncodesControlsHighBytesAndPlus) {
  EXPECT_EQ(percent_encode("0.1.4", EncodeSet::version), "0.1.4");
  EXPECT_EQ(percent_encode("1.0.0+5", EncodeSet::version), "1.0.0%2B5");
  EXPECT_EQ(percent_encode("a\x01\x7f\xc3\xbc b%", EncodeSet::version), "a%01%7F%C3%BC b%");
}

TEST(PercentEncoding, DecodesOnlyWellFormedEscapesAndKeepsOrRefusesStrayPercents) {
  struct Case {
    std::string_view text;
    std::string_view kept;                    // as web addresses read it
    std::optional<std::string_view> refused;  // as command names read it
  };
  for (const Case& c : std::vector<Case>{
           {"a%2Eb%2e%zz%4", "a.b.%zz%4", std::nullopt},
           {"plugin%3Awindow%7Ctitle", "plugin:window|title", "plugin:window|title"},
           {"plugin%3Aapp%7", "plugin:app%7", std::nullopt},
           {"plugin%3Aapp%zzname", "plugin:app%zzname", std::nullopt},
           {"%", "%", std::nullopt},
           {"%%41", "%A", std::nullopt},
           {"%2", "%2", std::nullopt},
           {"%00%fF", std::string_view("\0\xff", 2), std::string_view("\0\xff", 2)},
           {"", "", ""},
       }) {
    EXPECT_EQ(percent_decode(c.text, StrayPercent::kept), c.kept) << c.text;
    EXPECT_EQ(percent_decode(c.text, StrayPercent::refused), c.refused) << c.text;
  }
}

}  // namespace
}  // namespace plomira::base
