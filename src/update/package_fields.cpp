/*
 * Reads a package file's Package, Architecture and Version fields with dpkg-deb, compares them
 * with the fields expected, and maps a feed's processor word to Debian's. read_package_fields asks
 * dpkg-deb to print each field on its own line and hands that output to parse_package_fields.
 * package_fields_mismatch then names the field that differs.
 */
#include "update/package_fields.hpp"

#include <vector>

#include "update/package_tool.hpp"

namespace plomira::update {

std::optional<PackageFields> parse_package_fields(std::string_view text) {
  // Three lines, one a field; a field holds no line break.
  std::string_view lines[3];
  // Each of the three lines must end in a line break: "p\na\n1.0" lacks the last one and gives
  // nothing. An empty line gives an empty field.
  for (auto& line : lines) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
  }
  // Any text after the third line break gives nothing, as in "p\na\n1.0\nx\n".
  if (!text.empty()) return std::nullopt;
  return PackageFields{std::string(lines[0]), std::string(lines[1]), std::string(lines[2])};
}

UpdateResult<PackageFields> read_package_fields(const std::filesystem::path& file) {
  const std::vector<std::string> show = {
      std::string(kDpkgDeb), "--show", "--showformat=${Package}\\n${Architecture}\\n${Version}\\n",
      "--", file.string()};
  auto run = run_package_tool(show, true);
  if (!run) return std::unexpected(run.error());
  // A nonzero status, whatever its cause, is reported as a file that is no package.
  if (run->status != 0)
    return update_error(UpdateError::Kind::archive, file.string() + " is no Debian package");
  auto fields = parse_package_fields(run->output);
  if (!fields)
    return update_error(UpdateError::Kind::archive,
                        file.string() + " states no readable package fields");
  return std::move(*fields);
}

std::optional<std::string> package_fields_mismatch(const PackageFields& found,
                                                   const PackageFields& expected) {
  const struct {
    std::string_view name;
    const std::string& found;
    const std::string& expected;
  } fields[] = {
      {"Package", found.package, expected.package},
      {"Architecture", found.architecture, expected.architecture},
      {"Version", found.version, expected.version},
  };
  for (const auto& field : fields) {
    // Fields are checked in the order Package, Architecture, Version, and only the first
    // difference is told. A found version "1.2.0" against an expected "1.3.0" gives Version is
    // "1.2.0", not "1.3.0".
    if (field.found != field.expected)
      return std::string(field.name) + " is \"" + field.found + "\", not \"" + field.expected +
             "\"";
  }
  return std::nullopt;
}

std::optional<std::string_view> debian_architecture_for(std::string_view architecture_word) {
  if (architecture_word == "x86_64") return "amd64";
  if (architecture_word == "aarch64") return "arm64";
  return std::nullopt;
}

}  // namespace plomira::update
