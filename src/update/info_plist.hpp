#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plomira::update {

// What the program reads from a bundle's Contents/Info.plist.
struct InfoPlist {
  std::optional<std::string> executable;  // "CFBundleExecutable", when it is a string
  std::optional<std::string> identifier;  // "CFBundleIdentifier", when it is a string
  // "CFBundleShortVersionString", the version our builds write; a value that is not a string
  // reads as the empty text, so it matches no version.
  std::optional<std::string> short_version;
};

// A name that stays inside the directory it is looked up in: not empty, ".", "..", nor holding "/"
// or a NUL.
bool is_plain_file_name(std::string_view name);

// A property list larger than this is no Info.plist; it is refused unread.
inline constexpr std::size_t kMaxInfoPlistSize = 1 << 20;  // 1 MiB

// Reads an XML property list whose top is a dictionary; nothing for anything else, a binary
// property list included (the reader for those can be made to abort the process).
std::optional<InfoPlist> parse_info_plist(std::span<const std::byte> data);

// The same for the file at `path`; nothing when it cannot be read or is larger than
// kMaxInfoPlistSize.
std::optional<InfoPlist> read_info_plist(const std::filesystem::path& path);

}  // namespace plomira::update
