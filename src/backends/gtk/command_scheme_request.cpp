/*
 * Connects WebKitGTK's custom-scheme requests to the shell's bridge. read_scheme_request copies
 * the method, path and lower-cased headers into a shell::SchemeRequest whose body reader runs
 * later, on demand. finish_scheme_request turns a shell::SchemeReply into a WebKit response.
 * UnansweredRequests holds a reference to each dropped request under a counter id and finishes,
 * with a cancellation error, whichever ids shell::DroppedRequests returns when a request is kept
 * or the page is replaced.
 */
#include "backends/gtk/command_scheme_request.hpp"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"
#include "base/ascii.hpp"
#include "base/c_callback_guard.hpp"
#include "shell/bridge/page_json.hpp"

namespace plomira::backends::gtk {
namespace {

// Reads up to the bridge's limit; more than that is only noted, never held.
shell::SchemeBody read_body(WebKitURISchemeRequest* request) {
  shell::SchemeBody out;
  const GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  // A request without a body stream yields an empty body that is not marked too large.
  if (!stream) return out;
  char chunk[16384];
  for (;;) {
    // Blocking read with no cancellable: 0 means end of stream and a negative value means an
    // error, and both end the loop with what was read so far.
    const gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    // Checked before appending, so the held bytes never exceed kMaxPageMessageBytes; the rest of
    // the stream stays unread.
    if (out.bytes.size() + static_cast<std::size_t>(n) > shell::kMaxPageMessageBytes) {
      out.too_large = true;
      out.bytes.clear();
      out.bytes.shrink_to_fit();
      return out;
    }
    out.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

// Whether the body holds more than `limit` bytes: reads no more than one byte past them, and keeps
// none.
bool body_over(WebKitURISchemeRequest* request, std::size_t limit) {
  const GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return false;
  char chunk[4096];
  std::size_t seen = 0;
  while (seen <= limit) {
    // Never requests more than limit + 1 bytes in total: with limit 10 and 8 already seen, want is
    // 3.
    const std::size_t want = std::min(sizeof chunk, limit + 1 - seen);
    const gssize n = g_input_stream_read(stream.get(), chunk, want, nullptr, nullptr);
    if (n <= 0) break;
    seen += static_cast<std::size_t>(n);
  }
  // A stream that ends at or below the limit reports false.
  return seen > limit;
}

const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 405:
      return "Method Not Allowed";
    default:
      // Other statuses are sent with an empty reason phrase.
      return "";
  }
}

}  // namespace

shell::SchemeRequest read_scheme_request(WebKitURISchemeRequest* request) {
  assert_main_thread();
  shell::SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request without a method is treated as GET.
  out.method = method ? method : "GET";
  const char* path = webkit_uri_scheme_request_get_path(request);
  out.path = path ? path : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          base::guard_c_callback("reading a command-scheme header", [&] {
            // Because names are lower-cased, "Content-Type" and "content-type" share one key, and
            // the last value seen wins.
            static_cast<shell::SchemeRequest*>(data)->headers.insert_or_assign(
                base::ascii_lower(name), value);
          });
        },
        &out);
  }
  // Read only when the bridge asks, once the key matched; it asks while the request is served.
  out.read_body = [request] { return read_body(request); };
  return out;
}

void finish_scheme_request(WebKitURISchemeRequest* request, const shell::SchemeReply& reply) {
  assert_main_thread();
  // g_bytes_new copies the body, so the response does not depend on reply after this returns.
  const GBytesPtr bytes(g_bytes_new(reply.body.data(), reply.body.size()));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> owned(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(reply.body.size())));
  WebKitURISchemeResponse* response = owned.get();
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status),
                                        reason_for(reply.status));
  if (!reply.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (!reply.content_type.empty()) {
    // Replaces any Content-Type taken from reply.headers, so only the reply's content type is
    // sent.
    soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void UnansweredRequests::keep(WebKitURISchemeRequest* request) {
  assert_main_thread();
  // Ids come from a counter, so each kept request gets a distinct key.
  const auto id = next_id_++;
  // The extra reference keeps the request alive until end() finishes it.
  open_.emplace(id, GObjectPtr<WebKitURISchemeRequest>::retain(request));
  // The body is measured before the rule decides; the ids it returns may include the request just
  // kept.
  for (const auto gone :
       rule_.dropped(id, body_over(request, shell::DroppedRequests::kKeptBodyBytes)))
    end(gone);
}

void UnansweredRequests::page_replaced() {
  assert_main_thread();
  for (const auto gone : rule_.page_replaced()) end(gone);
}

void UnansweredRequests::end(shell::DroppedRequests::Id id) {
  const auto found = open_.find(id);
  // An id that was already ended, or never kept, is ignored.
  if (found == open_.end()) return;
  // Moved out and erased before WebKit is called, so open_ no longer holds the request while it is
  // finished.
  const GObjectPtr<WebKitURISchemeRequest> request = std::move(found->second);
  open_.erase(found);
  // Ending a request the engine already stopped (its page went) does nothing.
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "dropped"));
  webkit_uri_scheme_request_finish_error(request.get(), error.get());
}

}  // namespace plomira::backends::gtk
