#pragma once
// Which processor an executable was built for, in Debian's word for it.
#include <expected>
#include <filesystem>
#include <string>

namespace plomira::release_tool {

// "amd64" for an x86-64 ELF file, "arm64" for a 64-bit ARM one (the processors the program is
// built for); otherwise the reason.
std::expected<std::string, std::string> debian_architecture_of(const std::filesystem::path& file);

}  // namespace plomira::release_tool
