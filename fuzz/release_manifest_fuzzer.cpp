// The feed's answer as the program reads it: JSON text, release manifest, archive selection and
// the version decision. Nothing a feed sends may throw, crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.hpp"
#include "update/json_document.hpp"
#include "update/release_manifest.hpp"

using namespace plomira::update;
namespace base = plomira::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = parse_json_document(text);
  if (!document) return 0;
  auto manifest = read_release_manifest(*document);
  if (!manifest) return 0;
  static const std::vector<std::string> keys = {"linux-x86_64-app", "linux-x86_64"};
  (void)select_release_archive(*manifest, keys);
  static const base::Version current = base::parse_semver("0.1.4").value();
  const bool newer = base::is_newer_version(manifest->version, current);
  // The version order is a total order: exactly one of newer, older or equal.
  const int order = base::compare_versions(manifest->version, current);
  if (newer != (order > 0)) std::abort();
  // What was read prints back to a version that reads the same.
  auto again = base::parse_semver(manifest->version.to_string());
  if (!again || !(*again == manifest->version)) std::abort();
  return 0;
}
