#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plomira::update {

// The file that keeps this installation's identifier, in the program's state folder
// ($XDG_STATE_HOME/<identifier>/rollout-id); nothing when this system has no such folder.
std::optional<std::filesystem::path> installation_id_file(const std::string& identifier);

// 32 lower-case hexadecimal digits.
bool is_installation_id(std::string_view text);

// 16 bytes from the system's random source, as 32 lower-case hexadecimal digits.
std::string new_installation_id();

// The identifier the rollout draws this installation's place from. It only ever decides on this
// machine: it is never sent anywhere and never logged. Read from `file` (the digits and a
// newline); a missing, unreadable or malformed file is replaced by a new one, written 0600 under
// another name and renamed into place, so that no reader sees half of it. When none can be
// written (or there is no file), the identifier is for this run alone.
std::string installation_id(const std::optional<std::filesystem::path>& file);

}  // namespace plomira::update
