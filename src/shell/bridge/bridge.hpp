#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/permission_authority.hpp"
#include "shell/bridge/command_registry.hpp"
#include "shell/bridge/page_json.hpp"

namespace plomira::shell {

// The calling page as the engine knows it: never taken from the request itself.
struct CallingPage {
  std::string url;  // the web view's current address
  std::string window_label;
  std::string webview_label;
};

// The body of a command-scheme request.
struct SchemeBody {
  std::string bytes;       // at most kMaxPageMessageBytes; the reader stops there
  bool too_large = false;  // the page sent more than that
};

// A request to the command scheme, as the web view handed it over.
struct SchemeRequest {
  std::string method;
  std::string path;                                         // "/plugin%3Awindow%7Ctitle"
  std::map<std::string, std::string, std::less<>> headers;  // names lower-cased
  // Reads the body. The bridge calls it at most once, and only for a request whose key matched:
  // a request with a wrong key never has its body read. Empty: the request has none.
  std::function<SchemeBody()> read_body;
};

struct SchemeReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // CORS and the like
};

// The shell side of the command bridge: the per-run key check, the request rules of both
// transports, admission and dispatch. Main thread only.
class Bridge {
 public:
  Bridge(std::string_view key, const config::PermissionAuthority& authority,
         std::string frontend_location);

  CommandRegistry& registry() { return registry_; }
  const std::string& frontend_location() const { return frontend_location_; }

  // Nothing: the request is dropped without a reply. `page` is empty when the web view that sent
  // the request no longer exists. The request counts as the planner's own only when both the
  // main frame's address and the engine-set Origin header are local: a frame of another origin
  // inside the planner page is remote.
  std::optional<SchemeReply> handle_scheme_request(const SchemeRequest& request,
                                                   const std::optional<CallingPage>& page);

  // A text from window.ipc.postMessage. Gives the script that settles the page's call, or nothing
  // when the message is dropped. Only a message with the per-run key at its start (see ipc_head)
  // is ever answered; the key is checked, and the size limit too, before the text is parsed.
  std::optional<std::string> handle_ipc_message(std::string_view message,
                                                const std::optional<CallingPage>& page);
  // A window.ipc text longer than the size limit, of which the desktop took only its start
  // `head` (kIpcHeadBytes): the answer the whole text would get, without the cost of copying it.
  std::optional<std::string> handle_ipc_message_over_limit(std::string_view head,
                                                           const std::optional<CallingPage>& page);
  static constexpr std::size_t kIpcHeadBytes = 256;  // holds the key and both callback ids

  // The page in that web view went away (it loaded anew): the modules forget what it left.
  void page_gone(std::string_view webview_label) { registry_.page_gone(webview_label); }

  static constexpr std::string_view kWrongMethod = "only POST and OPTIONS are allowed";
  static constexpr std::string_view kNoWebView = "failed to acquire webview reference";

 private:
  bool key_matches(std::string_view presented) const;
  // The callback and error ids of a window.ipc text whose head holds the right key and both ids;
  // nothing (and a line on standard error for a wrong key) when it is not to be answered.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> answerable_ipc_head(
      std::string_view message) const;
  CommandResult run(std::string command, nlohmann::json args, std::vector<std::uint8_t> raw,
                    const CallingPage& page, config::PageOrigin origin);

  std::string key_;
  const config::PermissionAuthority& authority_;
  std::string frontend_location_;
  CommandRegistry registry_;
};

}  // namespace plomira::shell
