#pragma once
#include "shell/bridge.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace plomira::platform::gtk {

// The method, path, headers (names lower-cased) and body of a request to the command scheme.
shell::SchemeRequest read_scheme_request(WebKitURISchemeRequest* request);

// Answers the request with the reply's status, content type, headers and body.
void finish_scheme_request(WebKitURISchemeRequest* request, const shell::SchemeReply& reply);

}  // namespace plomira::platform::gtk
