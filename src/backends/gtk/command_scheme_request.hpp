#pragma once
#include <cstddef>
#include <deque>

#include "backends/gtk/gobject_ptr.hpp"
#include "shell/bridge/bridge.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace plomira::platform::gtk {

// The method, path and headers (names lower-cased) of a request to the command scheme, and the
// reader of its body, which the bridge calls only once the key matched.
shell::SchemeRequest read_scheme_request(WebKitURISchemeRequest* request);

// Answers the request with the reply's status, content type, headers and body.
void finish_scheme_request(WebKitURISchemeRequest* request, const shell::SchemeReply& reply);

// The requests the bridge dropped without a reply (a wrong key). The engine keeps an unfinished
// request, with its body, until its page goes; so only the last few stay open, as a dropped
// request looks to its sender, and an older one is ended as a failed load: a page cannot pile
// them up without end. Main thread only.
class UnansweredRequests {
 public:
  static constexpr std::size_t kAtMost = 8;
  void keep(WebKitURISchemeRequest* request);

 private:
  std::deque<GObjectPtr<WebKitURISchemeRequest>> open_;
};

}  // namespace plomira::platform::gtk
