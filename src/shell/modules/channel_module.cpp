/*
 * Registers a fetch command under the channel module's name; the command always fails.
 */
#include "shell/modules/channel_module.hpp"

#include "shell/bridge/admission.hpp"

namespace plomira::shell {

ChannelModule::ChannelModule() : TableModule(std::string(kChannelModule)) {
  on("fetch", [](const CommandCall&) -> CommandResult {
    return std::unexpected("no data waits on that channel");
  });
}

}  // namespace plomira::shell
