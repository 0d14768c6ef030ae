#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// The desktop shell's own version, which "plugin:app|shell_version" reports.
inline constexpr std::string_view kShellVersion = "1.0.0";

struct AppIdentity {
  std::string name;         // "Plomira"
  std::string version;      // the package version, "0.1.4"
  std::string identifier;   // reverse-domain identifier
  std::string bundle_type;  // how the program is packaged: "app", or "deb" for the package's copy
};

// "plugin:app|...": facts about the application, and app-level listeners (which nothing in this
// program fires).
class AppModule final : public TableModule {
 public:
  explicit AppModule(AppIdentity identity);
  void page_gone(std::string_view webview_label) override;

  // How many listeners one page may register.
  static constexpr std::size_t kMaxListeners = 4096;

 private:
  AppIdentity identity_;
  std::set<std::pair<std::string, std::uint32_t>> listeners_;  // (event, handler)
};

}  // namespace plomira::shell
