#pragma once
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// "plugin:channel|fetch": hands out the data a command left on a reply channel, by the channel's
// id. No command of this program streams through a channel, so every fetch finds nothing.
class ChannelModule final : public TableModule {
 public:
  ChannelModule();
};

}  // namespace plomira::shell
