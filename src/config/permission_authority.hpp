#pragma once
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.hpp"

namespace plomira::config {

// Decides which grants permit a command call. The tables could in principle take grants at run
// time, so every read happens under one lock; this program never changes them.
class PermissionAuthority {
 public:
  PermissionAuthority(PermissionManifests manifests, CommandTables tables);
  PermissionAuthority(const PermissionAuthority&) = delete;
  PermissionAuthority& operator=(const PermissionAuthority&) = delete;

  struct Access {
    std::optional<std::vector<GrantEntry>> grants;  // copies of the permitting entries, or none
    bool app_manifest = false;
  };

  // The grants for `key` from a web view labelled `webview` in the window labelled `window`, with
  // the application-manifest flag read under the same hold of the lock.
  Access resolve_access(std::string_view key, std::string_view window, std::string_view webview,
                        const PageOrigin& origin) const;

  // The manifests stay available for run-time grants (which this program never makes).
  const PermissionManifests& manifests() const { return manifests_; }
  std::size_t allowed_key_count() const;

 private:
  mutable std::mutex lock_;
  PermissionManifests manifests_;
  CommandTables tables_;
};

// Builds the program's authority from the built-in manifests and the grant to window "main".
std::expected<std::unique_ptr<PermissionAuthority>, std::string> built_in_permission_authority();

}  // namespace plomira::config
