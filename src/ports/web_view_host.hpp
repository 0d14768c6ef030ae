#pragma once
#include <string>
#include <string_view>

namespace plomira::platform {

// The web views that show the pages, as the shell drives them. Main thread only.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // Runs `script` in the page of the web view labelled `webview_label`; nothing happens when no
  // such web view exists any more.
  virtual void evaluate_script(std::string_view webview_label, const std::string& script) = 0;
  // The address of the page the web view shows now; empty when there is none.
  virtual std::string current_address(std::string_view webview_label) const = 0;
};

}  // namespace plomira::platform
