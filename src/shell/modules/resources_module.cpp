/*
 * Registers one command, close. It reads a numeric rid and asks the shared resource table to close
 * it. A false answer becomes the unknown_resource rejection; success answers null.
 */
#include "shell/modules/resources_module.hpp"

#include "shell/bridge/command_arguments.hpp"

namespace plomira::shell {

std::string unknown_resource(ResourceId rid) {
  return "resource id " + std::to_string(rid) + " is not known";
}

ResourcesModule::ResourcesModule(ResourceTable& resources) : TableModule("resources") {
  // The table is captured by reference, so it must outlive this module.
  on("close", [&resources](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<ResourceId>{"rid"});
    if (!read) return std::unexpected(read.error());
    const auto [rid] = *read;
    if (!resources.close(rid)) return std::unexpected(unknown_resource(rid));
    return nlohmann::json();
  });
}

}  // namespace plomira::shell
