/*
 * Answers, under one mutex, which grants of the command tables apply to a call from a given
 * window, web view and page origin; the built-in factory builds those tables from the built-in
 * manifests.
 */
#include "config/permission_authority.hpp"

#include <algorithm>

namespace plomira::config {

PermissionAuthority::PermissionAuthority(PermissionManifests manifests, CommandTables tables)
    : manifests_(std::move(manifests)), tables_(std::move(tables)) {}

PermissionAuthority::Access PermissionAuthority::resolve_access(std::string_view key,
                                                                std::string_view window,
                                                                std::string_view webview,
                                                                const PageOrigin& origin) const {
  std::lock_guard hold(lock_);
  Access access{.grants = std::nullopt, .app_manifest = tables_.app_manifest};
  const std::string exact(key);
  // A deny entry for the exact key wins over every allow entry.
  if (tables_.denied.contains(exact)) return access;
  const auto entry = tables_.allowed.find(exact);
  if (entry == tables_.allowed.end()) return access;

  std::vector<GrantEntry> kept;
  for (const GrantEntry& grant : entry->second) {
    if (!grant.context.matches(origin)) continue;
    const auto label_matches = [](const std::vector<LabelPattern>& patterns,
                                  std::string_view label) {
      return std::ranges::any_of(patterns, [&](const auto& p) { return p.matches(label); });
    };
    // Either label may match: a grant with only the window pattern "main" keeps a call from any
    // web view inside window "main".
    if (label_matches(grant.webviews, webview) || label_matches(grant.windows, window)) {
      kept.push_back(grant);
    }
  }
  // When no grant survives, grants stays nullopt, the same answer as for an unknown or denied key.
  if (!kept.empty()) access.grants = std::move(kept);
  return access;
}

std::size_t PermissionAuthority::allowed_key_count() const {
  std::lock_guard hold(lock_);
  return tables_.allowed.size();
}

// The tables are read from the manifests before those are moved into the authority.
std::expected<std::unique_ptr<PermissionAuthority>, std::string> built_in_permission_authority() {
  PermissionManifests manifests = built_in_permission_manifests();
  auto tables = built_in_command_tables(manifests);
  if (!tables) return std::unexpected(tables.error());
  return std::make_unique<PermissionAuthority>(std::move(manifests), std::move(*tables));
}

}  // namespace plomira::config
