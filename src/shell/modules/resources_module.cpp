#include "shell/modules/resources_module.hpp"

namespace plomira::shell {

std::string unknown_resource(ResourceId rid) {
  return "resource id " + std::to_string(rid) + " is not known";
}

ResourcesModule::ResourcesModule(ResourceTable& resources) : TableModule("resources") {
  on("close", [&resources](const CommandCall& call) -> CommandResult {
    const auto rid = argument<ResourceId>(call.args, "rid");
    if (!rid) return std::unexpected(rid.error());
    if (!resources.close(*rid)) return std::unexpected(unknown_resource(*rid));
    return nlohmann::json();
  });
}

}  // namespace plomira::shell
