#pragma once
#include "shell/bridge/table_module.hpp"
#include "shell/events/event_bus.hpp"

namespace plomira::shell {

// "plugin:event|...": listen, unlisten, emit and emit_to on the shell's event bus.
class EventModule final : public TableModule {
 public:
  explicit EventModule(EventBus& bus);
  // A page that loads anew has lost its callbacks: its listeners go with them.
  void page_gone(std::string_view webview_label) override;

  // How many listeners the pages may hold at once.
  static constexpr std::size_t kMaxListeners = 16384;

 private:
  EventBus& bus_;
};

}  // namespace plomira::shell
