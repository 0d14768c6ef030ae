/*
 * Fills an UpdateChecker from the updater settings, the running version and the bundle found from
 * the starting executable; platform_keys derives the manifest keys from the checker's os, arch and
 * bundle type.
 */
#include "update/update_checker.hpp"

#include "update/executable_path.hpp"
#include "update/installation_id.hpp"

namespace plomira::update {

std::vector<std::string> UpdateChecker::platform_keys() const {
  return platform_keys_for(os, arch, bundle_type);
}

UpdateResult<UpdateChecker> prepare_update_checker(
    const UpdaterSettings& settings, const base::Version& current_version,
    std::shared_ptr<ports::MainThreadRunner> main_thread, const std::string& app_identifier) {
  if (settings.endpoints.empty()) {
    return update_error(UpdateError::Kind::config, "Updater does not have any endpoints set.");
  }
  const auto& executable = starting_executable_path();
  // Either lookup's own error is passed on unchanged, so a failure here keeps its kind and text.
  if (!executable) return std::unexpected(executable.error());
  auto bundle = bundle_path_from_executable(*executable);
  if (!bundle) return std::unexpected(bundle.error());

  UpdateChecker checker;
  checker.endpoints = settings.endpoints;
  checker.current_version = current_version;
  checker.headers = settings.headers;
  checker.transport = settings.transport;
  checker.pubkey = settings.pubkey;
  // Read before the move below, which leaves `*bundle` unspecified.
  checker.bundle_type = bundle_kind_word(*bundle);
  checker.bundle_path = std::move(*bundle);
  checker.main_thread = std::move(main_thread);
  // The identifier is captured by copy, so the callable outlives this call; the file is read only
  // when the callable is invoked.
  checker.installation_id = [app_identifier] {
    return installation_id(installation_id_file(app_identifier));
  };
  return checker;
}

}  // namespace plomira::update
