#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace plomira::shell {

// Something a page holds by id between calls (a menu, a menu item, an image).
class Resource {
 public:
  virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

// Ids shared by the modules that hand objects to the page; "plugin:resources|close" drops one.
// Main thread only.
class ResourceTable {
 public:
  // How many ids a page may hold at once.
  static constexpr std::size_t kMaxResources = 65536;

  // Throws std::length_error (which becomes the call's rejection) when the page already holds
  // kMaxResources ids.
  ResourceId add(std::shared_ptr<Resource> resource);
  // Nothing when the id is unknown or names a resource of another type.
  template <class T>
  std::shared_ptr<T> get(ResourceId id) const {
    const auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  bool close(ResourceId id) { return resources_.erase(id) > 0; }
  // The page that held the ids is gone (it loaded anew): every id goes, the next count from 1.
  void clear();
  std::size_t size() const { return resources_.size(); }

 private:
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace plomira::shell
