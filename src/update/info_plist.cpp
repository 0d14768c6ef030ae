#include "update/info_plist.hpp"

#include <plist/plist.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace plomira::update {
namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// The string under `key`; nothing when the key is missing or holds another type.
std::optional<std::string> string_item(plist_t dictionary, const char* key) {
  plist_t value = plist_dict_get_item(dictionary, key);
  if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
  // The pointer form: plist_get_string_val asserts (ends the process) on a string that holds a NUL.
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(value, &length);
  if (text == nullptr) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<InfoPlist> parse_info_plist(std::span<const std::byte> data) {
  if (data.empty() || data.size() > kMaxInfoPlistSize) return std::nullopt;
  // libplist 2.2's binary reader aborts the process on some damaged input (an object referenced
  // twice), and an Info.plist comes out of a downloaded archive. Our builds write XML.
  constexpr std::string_view binary_magic = "bplist";
  if (data.size() >= binary_magic.size() &&
      std::memcmp(data.data(), binary_magic.data(), binary_magic.size()) == 0)
    return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()),
                    &parsed);
  const Plist root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  InfoPlist info;
  info.executable = string_item(root.get(), "CFBundleExecutable");
  info.identifier = string_item(root.get(), "CFBundleIdentifier");
  if (plist_dict_get_item(root.get(), "CFBundleShortVersionString") != nullptr)
    info.short_version = string_item(root.get(), "CFBundleShortVersionString").value_or("");
  return info;
}

std::optional<InfoPlist> read_info_plist(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::byte> data;
  char piece[8192];
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    const auto* bytes = reinterpret_cast<const std::byte*>(piece);
    data.insert(data.end(), bytes, bytes + file.gcount());
    if (data.size() > kMaxInfoPlistSize) return std::nullopt;
  }
  return parse_info_plist(data);
}

}  // namespace plomira::update
