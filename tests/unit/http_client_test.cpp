/*
 * Tests the HTTPS client against a local test server. Each test sets the server's routes, makes a
 * request through `fetch` or through a client of its own, and checks two things: the response head
 * and body that the handlers received, and what the server recorded of the request. `fetch` builds
 * a fresh client for every call from the given transport settings. By default those settings trust
 * the test CA's certificate as well as the system store. It also counts how often the head handler
 * ran. The fixture's NoProxyEnvironment member lives for the whole test alongside the server.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>

#include "support/https_test_server.hpp"
#include "support/scoped_env.hpp"
#include "update/http_client.hpp"

namespace plomira::update {
namespace {

using nlohmann::json;
using testing::HttpsTestServer;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, since
// the iterator starts at end of stream.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Default settings with the test CA's PEM added as extra trust; tests that want the system store
// alone pass TransportSettings{} instead.
TransportSettings trusting_test_ca() {
  TransportSettings settings;
  settings.extra_trust_pem = read_file(testing::test_pki("ca.pem"));
  return settings;
}

// `head` holds the client's result, value or error; `heads_seen` counts the head handler's calls,
// so a failure before any head, such as a refused certificate, shows as 0.
struct Fetched {
  UpdateResult<HttpResponseHead> head;
  std::string body;
  int heads_seen = 0;
};

// A client that cannot be created yields its error with an empty body and no heads seen;
// `read_body` is what the head handler answers, so false asks the client to leave the body unread.
Fetched fetch(const HttpRequest& request, TransportSettings settings = trusting_test_ca(),
              bool read_body = true) {
  auto client = HttpClient::create(settings);
  if (!client) return {std::unexpected(client.error()), {}, 0};
  // The head starts as an empty value so that the result of `get` can replace it, whether it is a
  // value or an error.
  Fetched out{HttpResponseHead{}, {}, 0};
  out.head = client->get(
      request,
      [&](const HttpResponseHead&) {
        ++out.heads_seen;
        return read_body;
      },
      [&](std::span<const char> piece) {
        // Every piece is appended in arrival order, and returning true keeps the transfer going.
        out.body.append(piece.data(), piece.size());
        return true;
      });
  return out;
}

class HttpClientTest : public ::testing::Test {
 protected:
  testing::NoProxyEnvironment clean_env_;
  HttpsTestServer server_;
};

// The reply's header value carries blanks on both sides and is looked up by a lower-case name, so
// trimming and case-blind lookup are both checked.
TEST_F(HttpClientTest, SendsTokenAndHeadersAndReadsTheAnswer) {
  server_.set_routes({{"/f.json",
                       {{"status", 200},
                        {"headers", json::array({{"X-Spaced", "  v  "}, {"X-Two", "a"}})},
                        {"body", "{\"k\":1}"}}}});
  auto got = fetch({server_.url("/f.json?q=1"),
                    {{"Accept", "application/json"}, {"X-Extra", "yes"}, {"X-Empty", ""}}});
  ASSERT_TRUE(got.head) << got.head.error().text;
  EXPECT_EQ(got.head->status, 200);
  EXPECT_EQ(got.head->reason, "OK");
  EXPECT_EQ(got.body, "{\"k\":1}");
  EXPECT_EQ(got.heads_seen, 1);
  ASSERT_NE(find_header(got.head->headers, "x-spaced"), nullptr);
  // "  v  " from the server comes back as "v".
  EXPECT_EQ(*find_header(got.head->headers, "x-spaced"), "v");
  // 7 is the length of the body {"k":1}.
  EXPECT_EQ(*find_header(got.head->headers, "content-length"), "7");

  EXPECT_EQ(server_.request_header(0, "user-agent"), kUpdaterProductToken);
  EXPECT_EQ(server_.request_header(0, "accept"), "application/json");
  EXPECT_EQ(server_.request_header(0, "x-extra"), "yes");
  // A header with an empty value is still sent, with nothing after its colon.
  EXPECT_EQ(server_.request_header(0, "x-empty"), "");
  // The request carried no accept-encoding header, so the server has no reason to compress the
  // body.
  EXPECT_EQ(server_.request_header(0, "accept-encoding"), "<absent>");
  EXPECT_EQ(server_.requests().at(0)["query"], "q=1");
}

TEST_F(HttpClientTest, ReportsStatusAndReasonAndCanLeaveTheBodyUnread) {
  server_.set_routes({{"/missing", {{"status", 404}, {"body", std::string(100000, 'x')}}},
                      {"/odd", {{"status", 299}, {"reason", "Fine Enough"}}}});
  // The 100000-byte body of the 404 is never read, because the head handler answers false.
  auto missing = fetch({server_.url("/missing"), {}}, trusting_test_ca(), /*read_body=*/false);
  ASSERT_TRUE(missing.head) << missing.head.error().text;
  EXPECT_EQ(missing.head->status, 404);
  EXPECT_EQ(missing.head->reason, "Not Found");
  EXPECT_TRUE(missing.body.empty());

  auto odd = fetch({server_.url("/odd"), {}});
  ASSERT_TRUE(odd.head);
  EXPECT_EQ(odd.head->status, 299);
  EXPECT_EQ(odd.head->reason, "Fine Enough");
  EXPECT_EQ(standard_reason_phrase(404), "Not Found");
}

TEST_F(HttpClientTest, ReadsChunkedBodiesAndStopsWhenAsked) {
  std::string big(50000, 'a');
  // 50000 bytes in chunks of 777 make 64 full chunks (49728 bytes) and a last one of 272.
  server_.set_routes({{"/c", {{"body", big}, {"chunked", true}, {"chunk_size", 777}}}});
  auto got = fetch({server_.url("/c"), {}});
  ASSERT_TRUE(got.head) << got.head.error().text;
  EXPECT_EQ(got.body, big);
  // A chunked reply has no content-length header to report.
  EXPECT_EQ(find_header(got.head->headers, "content-length"), nullptr);

  auto client = HttpClient::create(trusting_test_ca());
  ASSERT_TRUE(client);
  int pieces = 0;
  // There is no head handler, and the body handler refuses the first piece; the request still
  // counts as a success, after exactly one piece.
  auto stopped = client->get({server_.url("/c"), {}}, nullptr, [&](std::span<const char>) {
    ++pieces;
    return false;
  });
  EXPECT_TRUE(stopped) << stopped.error().text;
  EXPECT_EQ(pieces, 1);
}

TEST_F(HttpClientTest, ConnectionDroppedMidBodyFailsAfterTheHead) {
  // The server drops the connection after 100 of its 20000 bytes: the head has arrived, so
  // heads_seen is 1, yet the whole request reports a network error.
  server_.set_routes({{"/drop", {{"body", std::string(20000, 'z')}, {"drop_after", 100}}}});
  auto got = fetch({server_.url("/drop"), {}});
  EXPECT_EQ(got.heads_seen, 1);
  ASSERT_FALSE(got.head);
  EXPECT_EQ(got.head.error().kind, UpdateError::Kind::network);
}

// Whatever a handler throws (running out of memory above all) stops the request and comes back
// as its error: nothing unwinds through libcurl.
TEST_F(HttpClientTest, AHandlerThatThrowsEndsTheRequestWithAnError) {
  server_.set_routes({{"/big", {{"body", std::string(20000, 'b')}}}});
  struct Case {
    const char* name;
    bool in_head;
    std::function<void()> fault;
    std::string text_end;
  };
  // Each case throws either from the head handler or from the body handler; the error text must
  // end with the exception's message, with a fixed phrase used when no message is available.
  const Case cases[] = {
      {"no memory for the body", false, [] { throw std::bad_alloc(); }, ": out of memory"},
      {"no memory for the head", true, [] { throw std::bad_alloc(); }, ": out of memory"},
      {"any other exception", false, [] { throw std::runtime_error("boom"); }, ": boom"},
      {"not even an exception", true, [] { throw 42; }, ": unknown failure"},
  };
  for (const auto& [name, in_head, fault, text_end] : cases) {
    SCOPED_TRACE(name);
    auto client = HttpClient::create(trusting_test_ca());
    ASSERT_TRUE(client);
    auto got = client->get(
        {server_.url("/big"), {}},
        [&](const HttpResponseHead&) {
          if (in_head) fault();
          return true;
        },
        [&](std::span<const char>) {
          fault();
          return true;
        });
    // The failure is reported as a network error, whichever handler threw.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, UpdateError::Kind::network);
    EXPECT_TRUE(got.error().text.ends_with(text_end)) << got.error().text;
    // The client stays usable for the next request.
    EXPECT_TRUE(client->get({server_.url("/big"), {}}, nullptr, nullptr));
  }
}

TEST_F(HttpClientTest, TrustsOnlyTheSystemStoreAndTheExtraCertificates) {
  server_.set_routes({{"*", {{"body", "x"}}}});
  // TransportSettings{} trusts only the system store, which does not hold the test CA.
  EXPECT_FALSE(fetch({server_.url("/"), {}}, TransportSettings{}).head)
      << "the test CA is not in the system store";
  EXPECT_TRUE(fetch({server_.url("/"), {}}).head);

  // This server presents a certificate that the test CA did not issue, so the handshake fails
  // before any head arrives, and the error text names the URL.
  HttpsTestServer untrusted({.cert = testing::test_pki("untrusted-server.pem")});
  untrusted.set_routes({{"*", {{"body", "x"}}}});
  auto refused = fetch({untrusted.url("/"), {}});
  ASSERT_FALSE(refused.head);
  EXPECT_EQ(refused.heads_seen, 0);
  EXPECT_NE(refused.head.error().text.find(untrusted.url("/")), std::string::npos)
      << refused.head.error().text;
}

TEST_F(HttpClientTest, HostNameMustMatchTheCertificateUnlessThatCheckIsOff) {
  // The certificate names localhost, 127.0.0.1 and 127.0.0.2 only.
  HttpsTestServer elsewhere({.bind = "127.0.0.3"});
  elsewhere.set_routes({{"*", {{"body", "x"}}}});
  auto refused = fetch({elsewhere.url("/", "127.0.0.3"), {}});
  ASSERT_FALSE(refused.head);
  EXPECT_EQ(refused.heads_seen, 0);
  EXPECT_TRUE(elsewhere.requests().empty());

  auto settings = trusting_test_ca();
  // With the host-name check off, the test CA still has to vouch for the certificate.
  settings.verify_host_names = false;
  EXPECT_TRUE(fetch({elsewhere.url("/", "127.0.0.3"), {}}, settings).head);
  settings.verify_certificates = false;
  // With the certificate check off as well, the extra trust can be dropped entirely.
  settings.extra_trust_pem.clear();
  EXPECT_TRUE(fetch({elsewhere.url("/", "127.0.0.3"), {}}, settings).head)
      << "with both checks off even an unknown CA passes";
}

TEST_F(HttpClientTest, FollowsHttpsRedirectsUpToTen) {
  json routes;
  // Routes /r0 to /r10 each redirect to the next one, and /r11 holds the body: starting from /r1
  // takes ten redirects, starting from /r0 takes eleven.
  for (int i = 0; i < 11; ++i) {
    routes["/r" + std::to_string(i)] = {{"redirect", server_.url("/r" + std::to_string(i + 1))}};
  }
  routes["/r11"] = {{"body", "end"}};
  server_.set_routes(routes);
  auto ten = fetch({server_.url("/r1"), {}});
  ASSERT_TRUE(ten.head) << ten.head.error().text;
  EXPECT_EQ(ten.body, "end");
  // The head reports the URL of the last response, not the one that was requested.
  EXPECT_EQ(ten.head->url, server_.url("/r11"));
  EXPECT_FALSE(fetch({server_.url("/r0"), {}}).head) << "eleven redirects are one too many";
}

TEST_F(HttpClientTest, RedirectToPlainHttpOnlyWhenAllowed) {
  HttpsTestServer plain({.mode = HttpsTestServer::Mode::plain_http});
  plain.set_routes({{"*", {{"body", "plain"}}}});
  // An HTTPS page redirects to plain HTTP; under the default policy the redirect is refused, and
  // the plain server never sees a request.
  server_.set_routes({{"/down", {{"status", 301}, {"redirect", plain.url("/x")}}}});
  auto refused = fetch({server_.url("/down"), {}});
  EXPECT_FALSE(refused.head);
  EXPECT_TRUE(plain.requests().empty());

  // The request's third field, the redirect policy, allows the move to plain HTTP.
  auto followed = fetch({server_.url("/down"), {}, RedirectPolicy::http_or_https});
  ASSERT_TRUE(followed.head) << followed.head.error().text;
  EXPECT_EQ(followed.body, "plain");
}

TEST_F(HttpClientTest, RefusesHeadersThatCouldSplitTheRequest) {
  server_.set_routes({{"*", {{"body", "x"}}}});
  // A CR LF inside a header value fails the request before anything reaches the server.
  auto got = fetch({server_.url("/"), {{"X-Bad", "a\r\nX-Injected: 1"}}});
  EXPECT_FALSE(got.head);
  EXPECT_TRUE(server_.requests().empty());
}

class HttpClientProxyTest : public HttpClientTest {
 protected:
  // A server in proxy mode records what clients ask of it.
  HttpsTestServer proxy_{{.mode = HttpsTestServer::Mode::proxy}};
};

TEST_F(HttpClientProxyTest, HttpsProxyVariableTunnelsTheRequest) {
  server_.set_routes({{"*", {{"body", "via proxy"}}}});
  // With HTTPS_PROXY set, the client asks the proxy for a CONNECT tunnel to localhost and the
  // server's port, and the TLS session runs through that tunnel.
  testing::ScopedEnv env("HTTPS_PROXY", proxy_.url(""));
  auto got = fetch({server_.url("/p"), {}});
  ASSERT_TRUE(got.head) << got.head.error().text;
  EXPECT_EQ(got.body, "via proxy");
  ASSERT_EQ(proxy_.requests().size(), 1u);
  EXPECT_EQ(proxy_.requests()[0]["method"], "CONNECT");
  EXPECT_EQ(proxy_.requests()[0]["target"], "localhost:" + std::to_string(server_.port()));
}

TEST_F(HttpClientProxyTest, UpperCaseHttpProxyCountsForPlainHttp) {
  HttpsTestServer plain({.mode = HttpsTestServer::Mode::plain_http});
  plain.set_routes({{"*", {{"body", "plain"}}}});
  // Plain HTTP through a proxy sends the full URL as the target, with no tunnel.
  testing::ScopedEnv env("HTTP_PROXY", proxy_.url(""));
  auto got = fetch({plain.url("/x"), {}, RedirectPolicy::http_or_https});
  ASSERT_TRUE(got.head) << got.head.error().text;
  EXPECT_EQ(got.body, "plain");
  ASSERT_EQ(proxy_.requests().size(), 1u);
  EXPECT_EQ(proxy_.requests()[0]["target"], plain.url("/x"));
}

TEST_F(HttpClientProxyTest, NoProxyExclusionsAndSwitchBypassTheProxy) {
  server_.set_routes({{"*", {{"body", "direct"}}}});
  testing::ScopedEnv https_proxy("HTTPS_PROXY", proxy_.url(""));
  {
    // NO_PROXY naming localhost bypasses the proxy; settings.no_proxy does the same, and the proxy
    // records nothing in either case.
    testing::ScopedEnv exclusions("NO_PROXY", "localhost");
    EXPECT_TRUE(fetch({server_.url("/"), {}}).head);
  }
  auto settings = trusting_test_ca();
  settings.no_proxy = true;
  EXPECT_TRUE(fetch({server_.url("/"), {}}, settings).head);
  EXPECT_TRUE(proxy_.requests().empty());

  // A configured proxy wins over the environment, and an unusable one fails at once.
  settings.no_proxy = false;
  // A proxy with an ftp scheme makes client creation fail.
  settings.proxy = base::Url::parse("ftp://proxy.example:21").value();
  EXPECT_FALSE(HttpClient::create(settings));
}

}  // namespace
}  // namespace plomira::update
