#pragma once
#include "shell/bridge/resource_table.hpp"
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// "plugin:resources|close": the page lets go of a menu object or image by its id.
class ResourcesModule final : public TableModule {
 public:
  explicit ResourcesModule(ResourceTable& resources);
};

// The rejection text for an id the table does not hold.
std::string unknown_resource(ResourceId rid);

}  // namespace plomira::shell
