#pragma once
#include <source_location>
#include <string>
#include <string_view>

#include "ports/main_thread_only.hpp"

namespace plomira::ports {

// The web views that show the pages, as the shell drives them. Main thread only. Each entry checks
// the thread and the label once, here; the backend's `*_impl` run only for a web view that exists.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // Runs `script` in the page of the web view labelled `webview_label`; nothing happens when no
  // such web view exists any more.
  void evaluate_script(std::string_view webview_label, const std::string& script) {
    if (exists(webview_label)) evaluate_script_impl(webview_label, script);
  }
  // The address of the page the web view shows now; empty when there is none.
  std::string current_address(std::string_view webview_label) const {
    return exists(webview_label) ? current_address_impl(webview_label) : std::string();
  }

 protected:
  virtual bool is_main_thread() const = 0;
  // Whether a web view of that label exists now.
  virtual bool has_web_view(std::string_view webview_label) const = 0;
  virtual void evaluate_script_impl(std::string_view webview_label, const std::string& script) = 0;
  virtual std::string current_address_impl(std::string_view webview_label) const = 0;

 private:
  bool exists(std::string_view webview_label,
              std::source_location entry = std::source_location::current()) const {
    require_main_thread(is_main_thread(), entry);
    return has_web_view(webview_label);
  }
};

}  // namespace plomira::ports
