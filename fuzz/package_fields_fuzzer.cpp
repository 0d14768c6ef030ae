// What dpkg-deb prints of a package comes from the package: any bytes either read as three fields
// that match themselves, or as nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/package_fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fields = plomira::update::parse_package_fields(text);
  if (!fields) return 0;
  for (const auto* field : {&fields->package, &fields->architecture, &fields->version})
    if (field->find('\n') != std::string::npos) std::abort();
  if (fields->package.size() + fields->architecture.size() + fields->version.size() + 3 != size)
    std::abort();
  if (plomira::update::package_fields_mismatch(*fields, *fields)) std::abort();
  return 0;
}
