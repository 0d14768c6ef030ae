#include "shell/bridge/resource_table.hpp"

#include <stdexcept>
#include <string>

namespace plomira::shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  if (resources_.size() >= kMaxResources) {
    throw std::length_error("the page holds " + std::to_string(kMaxResources) +
                            " resource ids; close some first");
  }
  // Ids are never reused while the page lives: a closed id stays unknown.
  if (next_ == 0) throw std::length_error("the page has used up its resource ids");
  const ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

void ResourceTable::clear() {
  // Taken out first: a resource's destructor must not see a half-cleared table.
  auto gone = std::move(resources_);
  resources_.clear();
  next_ = 1;
}

}  // namespace plomira::shell
