/*
 * Stores each added resource under a new id taken from a rising counter.
 */
#include "shell/resource_table.hpp"

namespace plomira::shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  const ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

}  // namespace plomira::shell
