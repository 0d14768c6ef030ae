#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/update_error.hpp"

namespace plomira::update {

// What an unpacked release must be before it may take the installed bundle's place.
struct ExpectedBundle {
  // Contents/MacOS/<this> is what a relaunch starts when the Info.plist names no executable: the
  // running executable's own name.
  std::string executable_name;
  // The version the feed offered. When the bundle's Info.plist states a version
  // ("CFBundleShortVersionString") it must be this one: the manifest is not signed, so an older
  // signed archive offered as newer is refused here. Nothing: any version (a maker's own install).
  std::optional<std::string> version;
  // The Info.plist must state `version`: the administrator's installer compares it with the
  // installed one, so a bundle that states none cannot prove it is newer.
  bool version_required = false;
  // The identifier ("CFBundleIdentifier") the bundle must state: the installed one, so that a
  // release of another program signed with the same key never takes this one's place. Nothing:
  // any identifier.
  std::optional<std::string> identifier{};
  // The bundle must start by `executable_name` (name it, or name none): the launchers name that
  // path.
  bool executable_name_required = false;
  // Executables Contents/MacOS must also hold, by name (the administrator's installer, which the
  // next update runs).
  std::vector<std::string> companions{};
};

// Checks the unpacked bundle at `bundle` without following a symbolic link anywhere: it holds
// Contents/Info.plist (a readable property list), the executable it names (or
// `expected.executable_name`) in Contents/MacOS as a regular file its owner may run, and states no
// other version than the offered one (nor none, when one is required), and meets the other wishes
// of `expected`. The error (kind `archive`) says what is missing or wrong.
UpdateResult<void> check_unpacked_bundle(const std::filesystem::path& bundle,
                                         const ExpectedBundle& expected);

}  // namespace plomira::update
