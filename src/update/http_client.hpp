#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "update/http_header.hpp"
#include "update/transport_settings.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// The user-agent text of every update request, the feed and the download alike.
inline constexpr std::string_view kUpdaterProductToken = "plomira-updater/1.0";

enum class RedirectPolicy {
  https_only,     // a redirect to anything but https fails the request
  http_or_https,  // plain http is followed too
};

struct HttpRequest {
  std::string url;      // absolute http or https URL
  HttpHeaders headers;  // sent as given; user-agent is the product token unless given here
  RedirectPolicy redirects = RedirectPolicy::https_only;
};

// The final response's status line and headers, as the server sent them.
struct HttpResponseHead {
  int status = 0;
  std::string reason;   // the reason phrase from the status line, possibly empty
  HttpHeaders headers;  // in arrival order, values without surrounding blanks
  std::string url;      // the URL that answered, after redirects
};

// Called once with the final response's head, before any of its body. Return false to leave the
// body unread; the request then ends without error.
using HeadHandler = std::function<bool(const HttpResponseHead&)>;
// Called for each piece of the body in arrival order. Return false to stop reading; the request
// then ends without error.
using BodyHandler = std::function<bool(std::span<const char>)>;

// One libcurl easy handle for one request: the product token as user agent, the system trust
// store (plus the settings' extra PEM), host-name checks, proxies from the settings or from
// ALL_PROXY, HTTPS_PROXY, HTTP_PROXY, NO_PROXY and their lower-case forms, up to 10 redirects,
// HTTP/1.1, no content encoding asked for or decoded.
class HttpClient {
 public:
  // Fails with kind `network` and the client's description when the handle or the proxy cannot
  // be set up.
  static UpdateResult<HttpClient> create(const TransportSettings& settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends GET and blocks until the body is read, stopped by a handler, or the request fails. The
  // result is the final head; an error has kind `network` and the client's description. When
  // `on_head` has run, a later error happened while the body was read.
  UpdateResult<HttpResponseHead> get(const HttpRequest& request, const HeadHandler& on_head,
                                     const BodyHandler& on_body);

 private:
  struct State;
  explicit HttpClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The standard reason phrase of a status code ("Not Found" for 404); empty when it has none.
std::string_view standard_reason_phrase(int status);

}  // namespace plomira::update
