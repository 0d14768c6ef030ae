/*
 * Wraps one libcurl easy handle for blocking GET requests that pass the final response head and
 * the body pieces to caller handlers. create configures the handle once from the transport
 * settings. get sets the URL, the headers and the callbacks for one request, then runs
 * curl_easy_perform. During the transfer libcurl calls header_line for each header line and
 * body_piece for each body chunk, both with the shared State as user data. State collects the
 * current header block, decides when the final head has arrived, and records whether a handler
 * stopped the transfer or threw. get then turns libcurl's code and that State into either a head
 * or a network error.
 */
#include "update/http_client.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "base/c_callback_guard.hpp"
#include "base/url.hpp"

namespace plomira::update {
namespace {

// Lets unique_ptr call curl_easy_cleanup, so the handle is released on every early return in
// create.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Frees the whole header list; get builds a new one for each request.
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_global_init must run before the first easy handle; call_once makes it run only once per
// process, even with several clients or threads.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unexpected<UpdateError> network_error(std::string text) {
  return update_error(UpdateError::Kind::network, std::move(text));
}

// Header lines arrive with their CRLF, so this also strips the line end: the value part " a\r\n"
// of "Host: a\r\n" becomes "a".
std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// An unset variable and an empty one both give nullptr, so an empty HTTP_PROXY counts as absent.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The system bundle that libcurl would use by default, followed by the extra certificates, so a
// test or demo build trusts both.
std::string combined_trust(CURL* handle, const std::string& extra_pem) {
  std::string bundle;
  char* default_file = nullptr;
  // CURLINFO_CAINFO gives the built-in default bundle path; when there is none or the file cannot
  // be read, the bundle stays empty and only the extra PEM is trusted.
  if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &default_file) == CURLE_OK && default_file) {
    std::ifstream in(default_file, std::ios::binary);
    bundle.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Without this newline, the last END line of the system bundle would run into the first line of
  // the extra PEM.
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  return bundle + extra_pem;
}

}  // namespace

// Kept on the heap behind a unique_ptr, so the addresses libcurl holds (the error buffer and the
// header and write user data) stay fixed when the HttpClient is moved.
struct HttpClient::State {
  EasyHandle handle;
  TransportSettings settings;
  // libcurl writes its error message here, because it is set as CURLOPT_ERRORBUFFER; get clears it
  // before each transfer.
  char error_text[CURL_ERROR_SIZE] = {};

  // Per request.
  HttpResponseHead block;  // the header block being received
  // Set once the final head has been handed to on_head. After that, later header lines (trailers)
  // are ignored, and an error is reported as a body error.
  bool head_delivered = false;
  // Set when a handler returned false. The write error that libcurl then reports is treated as
  // success.
  bool stopped = false;
  // These point at the caller's handlers only while curl_easy_perform runs; get clears them
  // afterwards.
  const HeadHandler* on_head = nullptr;
  const BodyHandler* on_body = nullptr;
  std::optional<std::string> failure;  // what a handler threw; the request ends with it

  static size_t header_line(char* data, size_t size, size_t count, void* user);
  static size_t body_piece(char* data, size_t size, size_t count, void* user);
  size_t take_header_line(std::string_view line);
  bool end_of_block();
};

// C entry point for a header line. guard_c_callback is given the failure slot and a fallback of 0,
// so when take_header_line throws, libcurl receives 0 instead of the line length and aborts the
// transfer.
size_t HttpClient::State::header_line(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<State*>(user);
  return base::guard_c_callback(
      state.failure, [&] { return state.take_header_line(std::string_view(data, size * count)); },
      size_t{0});
}

// Each status line starts a new block, so after a 100 Continue or a followed redirect only the
// last block remains. For "HTTP/1.1 404 Not Found\r\n", rest is "404 Not Found\r\n", the status is
// 404 and the reason is "Not Found". For "HTTP/2 200\r\n", rest.substr(4) is "\n", which trims to
// an empty reason.
size_t HttpClient::State::take_header_line(std::string_view line) {
  State& state = *this;
  const size_t length = line.size();
  if (state.head_delivered) return length;  // trailers after the body are skipped
  if (line.starts_with("HTTP/")) {
    state.block = {};
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      auto rest = line.substr(space + 1);
      // atoi of text that does not start with a digit gives 0, and end_of_block treats 0 like an
      // interim status.
      state.block.status = std::atoi(std::string(rest.substr(0, 3)).c_str());
      state.block.reason = rest.size() > 4 ? std::string(trim(rest.substr(4))) : std::string();
    }
  } else if (trim(line).empty()) {
    if (!state.end_of_block()) {
      state.stopped = true;
      return 0;
    }
  } else if ((line.front() == ' ' || line.front() == '\t') && !state.block.headers.empty()) {
    auto& last = state.block.headers.back().value;
    last += ' ';
    last += trim(line);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    state.block.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  }
  return length;
}

// Interim (1xx) answers and redirects that libcurl follows are not the final head.
bool HttpClient::State::end_of_block() {
  const int status = block.status;
  if (status < 200) return true;
  // A 3xx with a Location header is a hop that libcurl goes on to follow, so its block is not
  // final. A 304, or a 3xx without Location, is the final head.
  if (status >= 300 && status < 400 && status != 304 && find_header(block.headers, "location")) {
    return true;
  }
  char* url = nullptr;
  // The effective URL is the one reached after the redirects that libcurl has followed.
  if (curl_easy_getinfo(handle.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
    block.url = url;
  }
  head_delivered = true;
  // A missing or empty head handler accepts the head; false from the handler stops the transfer
  // before the body.
  return !on_head || !*on_head || (*on_head)(block);
}

// Returning 0 instead of the chunk's length makes libcurl stop with a write error. get accepts
// that error because stopped is set, and turns a throw into failure.
size_t HttpClient::State::body_piece(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<State*>(user);
  const size_t length = size * count;
  return base::guard_c_callback(
      state.failure,
      [&]() -> size_t {
        if (state.on_body && *state.on_body &&
            !(*state.on_body)(std::span<const char>(data, length))) {
          state.stopped = true;
          return 0;
        }
        return length;
      },
      size_t{0});
}

// Only create builds a client, so every HttpClient owns a fully configured handle.
HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
// These are defined here, where State is a complete type, because unique_ptr<State> needs the full
// type to move and destroy it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

UpdateResult<HttpClient> HttpClient::create(const TransportSettings& settings) {
  global_init();
  auto state = std::make_unique<State>();
  state->handle.reset(curl_easy_init());
  // curl_easy_init returns null when libcurl cannot create a handle.
  if (!state->handle) return network_error("could not create an HTTP client");
  state->settings = settings;
  CURL* h = state->handle.get();
  // This only needs to live until setopt returns, because libcurl copies string options.
  const std::string user_agent(kUpdaterProductToken);

  CURLcode rc = CURLE_OK;
  // Each option is set in turn, and rc keeps the first failing code, so a single check at the end
  // reports the first problem.
  auto set = [&rc](CURLcode result) {
    if (rc == CURLE_OK) rc = result;
  };
  set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state->error_text));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str()));
  set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L));
  set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, settings.verify_certificates ? 1L : 0L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, settings.verify_host_names ? 2L : 0L));
  set(curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, settings.verify_certificates ? 1L : 0L));
  set(curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, settings.verify_host_names ? 2L : 0L));
  // With no timeout in the settings, no overall limit is set, so a stalled transfer can block get.
  if (settings.timeout) {
    set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout->count())));
  }
  if (!settings.extra_trust_pem.empty()) {
    std::string trust = combined_trust(h, settings.extra_trust_pem);
    // CURL_BLOB_COPY makes libcurl copy the bytes, so the local trust string may go when this
    // block ends. The same bundle also checks a TLS proxy.
    curl_blob blob{trust.data(), trust.size(), CURL_BLOB_COPY};
    set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
    set(curl_easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &blob));
  }
  // An empty CURLOPT_PROXY turns off proxies, including those taken from the environment. A proxy
  // from the settings is accepted only with one of the listed schemes.
  if (settings.no_proxy) {
    set(curl_easy_setopt(h, CURLOPT_PROXY, ""));  // empty: no proxy, environment ignored
  } else if (settings.proxy) {
    const auto& scheme = settings.proxy->scheme();
    if (scheme != "http" && scheme != "https" && scheme != "socks4" && scheme != "socks4a" &&
        scheme != "socks5" && scheme != "socks5h") {
      return network_error("unsupported proxy scheme `" + scheme + "` in proxy URL " +
                           settings.proxy->href());
    }
    set(curl_easy_setopt(h, CURLOPT_PROXY, settings.proxy->href().c_str()));
  }
  if (rc != CURLE_OK) {
    return network_error(std::string("could not set up the HTTP client: ") +
                         curl_easy_strerror(rc));
  }
  // The State moves into the client, and its address stays the one libcurl already holds.
  return HttpClient(std::move(state));
}

UpdateResult<HttpResponseHead> HttpClient::get(const HttpRequest& request,
                                               const HeadHandler& on_head,
                                               const BodyHandler& on_body) {
  State& state = *state_;
  CURL* h = state.handle.get();
  auto url = base::Url::parse(request.url);
  // The URL is parsed and normalised again here, and only http and https are accepted, whatever
  // create allowed for redirects.
  if (!url) return network_error("builder error for url (" + request.url + "): " + url.error());
  if (url->scheme() != "http" && url->scheme() != "https") {
    return network_error("URL scheme is not allowed: " + request.url);
  }

  Slist headers;
  for (const auto& header : request.headers) {
    if (!is_valid_header(header)) return network_error("invalid HTTP header `" + header.name + "`");
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string line = header.name + (header.value.empty() ? ";" : ": " + header.value);
    // curl_slist_append returns the list head, or null on failure; on null the old list stays
    // owned by headers and is freed when get returns. A header {"Accept", ""} becomes the line
    // "Accept;".
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return network_error("could not set up the request headers");
    (void)headers.release();  // the list now belongs to `grown`
    headers.reset(grown);
  }

  CURLcode rc = CURLE_OK;
  auto set = [&rc](CURLcode result) {
    if (rc == CURLE_OK) rc = result;
  };
  set(curl_easy_setopt(h, CURLOPT_URL, url->href().c_str()));
  set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                       request.redirects == RedirectPolicy::https_only ? "https" : "http,https"));
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &State::header_line));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &state));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &State::body_piece));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &state));
  // libcurl reads only the lower-case http_proxy, as a guard for CGI programs; the upper-case
  // form counts here too, except inside a CGI request.
  const auto& transport = state.settings;
  // This applies only to http URLs with no proxy from the settings, when lower-case http_proxy is
  // unset and REQUEST_METHOD is absent. The exclusions then come from no_proxy, or else from
  // NO_PROXY.
  if (!transport.no_proxy && !transport.proxy && url->scheme() == "http" &&
      !environment("http_proxy") && environment("HTTP_PROXY") && !environment("REQUEST_METHOD")) {
    set(curl_easy_setopt(h, CURLOPT_PROXY, environment("HTTP_PROXY")));
    const char* exclusions = environment("no_proxy");
    if (!exclusions) exclusions = environment("NO_PROXY");
    if (exclusions) set(curl_easy_setopt(h, CURLOPT_NOPROXY, exclusions));
  }
  if (rc != CURLE_OK) {
    return network_error(std::string("could not set up the request: ") + curl_easy_strerror(rc));
  }

  // Every field for one request is reset before the transfer, because a client can run several
  // requests in turn.
  state.block = {};
  state.head_delivered = false;
  state.stopped = false;
  state.on_head = &on_head;
  state.on_body = &on_body;
  state.failure.reset();
  state.error_text[0] = '\0';
  // This blocks; header_line and body_piece run on this thread inside it.
  rc = curl_easy_perform(h);
  // The handlers are references that are valid only during this call.
  state.on_head = nullptr;
  state.on_body = nullptr;
  // The header list is freed when get returns, so the handle must stop pointing at it.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

  // A handler's exception takes priority over libcurl's code. head_delivered picks the wording,
  // request or body, and an empty message reads as "failed".
  if (state.failure) {
    const std::string detail = state.failure->empty() ? "failed" : *state.failure;
    if (state.head_delivered) {
      return network_error("error reading a body from connection (" + url->href() + "): " + detail);
    }
    return network_error("error sending request for url (" + url->href() + "): " + detail);
  }

  // A stop by a handler shows up in rc as an error, but once the head has been delivered it counts
  // as success. A transfer that ends without a final head is still an error.
  if (rc == CURLE_OK || (state.stopped && state.head_delivered)) {
    if (state.head_delivered) return std::move(state.block);
    return network_error("error sending request for url (" + url->href() + "): no response");
  }
  // libcurl's buffer holds a more specific message than the generic text for the code; when it is
  // empty, the generic text is used.
  std::string detail = state.error_text[0] ? state.error_text : curl_easy_strerror(rc);
  if (state.head_delivered) {
    return network_error("error reading a body from connection (" + url->href() + "): " + detail);
  }
  return network_error("error sending request for url (" + url->href() + "): " + detail);
}

// Codes not listed, such as 306 or 509, give an empty view. The literals have static storage, so
// the returned view never dangles.
std::string_view standard_reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

}  // namespace plomira::update
