#pragma once
#include <cstddef>
#include <map>

#include "backends/gtk/gobject_ptr.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/dropped_requests.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace plomira::backends::gtk {

// The method, path and headers (names lower-cased) of a request to the command scheme, and the
// reader of its body, which the bridge calls only once the key matched.
shell::SchemeRequest read_scheme_request(WebKitURISchemeRequest* request);

// Answers the request with the reply's status, content type, headers and body.
void finish_scheme_request(WebKitURISchemeRequest* request, const shell::SchemeReply& reply);

// The requests the bridge dropped without a reply (a wrong key), open as shell::DroppedRequests
// says; the rest are ended as failed loads. Main thread only.
class UnansweredRequests {
 public:
  void keep(WebKitURISchemeRequest* request);
  // The main frame committed another document: the kept requests are let go.
  void page_replaced();

 private:
  void end(shell::DroppedRequests::Id id);

  shell::DroppedRequests rule_;
  std::map<shell::DroppedRequests::Id, GObjectPtr<WebKitURISchemeRequest>> open_;
  shell::DroppedRequests::Id next_id_ = 0;
};

}  // namespace plomira::backends::gtk
