#pragma once
#include "shell/event_bus.hpp"
#include "shell/table_module.hpp"

namespace plomira::shell {

// "plugin:event|...": listen, unlisten, emit and emit_to on the shell's event bus.
class EventModule final : public TableModule {
 public:
  explicit EventModule(EventBus& bus);

 private:
  EventBus& bus_;
};

}  // namespace plomira::shell
