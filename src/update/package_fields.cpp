#include "update/package_fields.hpp"

#include <vector>

#include "update/package_tool.hpp"

namespace plomira::update {

UpdateResult<PackageFields> read_package_fields(const std::filesystem::path& file) {
  const std::vector<std::string> show = {
      std::string(kDpkgDeb), "--show", "--showformat=${Package}\\n${Architecture}\\n${Version}\\n",
      "--", file.string()};
  auto run = run_package_tool(show, true);
  if (!run) return std::unexpected(run.error());
  if (run->status != 0)
    return update_error(UpdateError::Kind::archive, file.string() + " is no Debian package");
  // Three lines, one a field; a field holds no line break.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < run->output.size();) {
    const auto end = run->output.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(run->output.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() != 3 ||
      run->output.size() != lines[0].size() + lines[1].size() + lines[2].size() + 3)
    return update_error(UpdateError::Kind::archive,
                        file.string() + " states no readable package fields");
  return PackageFields{lines[0], lines[1], lines[2]};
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
