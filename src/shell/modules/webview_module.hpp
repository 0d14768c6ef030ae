#pragma once
#include "ports/window_queries.hpp"
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// "plugin:webview|...": where the web views are. Developer tools stay off in this program, so
// their toggle does nothing.
class WebviewModule final : public TableModule {
 public:
  explicit WebviewModule(const ports::WindowQueries& windows);

 private:
  const ports::WindowQueries& windows_;
};

}  // namespace plomira::shell
