// Prints what the update code concludes about the executable it runs as, so a test can start it
// through links and from odd places:
//   exe <starting executable path> | exe-error <text>
//   bundle <bundle path> | prepare-error <text>
//   stable yes|no   (the path is kept after the working directory changes)
#include <unistd.h>

#include <cstdio>

#include "update/executable_path.hpp"
#include "update/update_checker.hpp"

int main() {
  using namespace plomira::update;
  namespace base = plomira::base;
  const auto& exe = starting_executable_path();
  if (exe) {
    std::printf("exe %s\n", exe->c_str());
  } else {
    std::printf("exe-error %s\n", exe.error().text.c_str());
  }
  UpdaterSettings settings;
  settings.endpoints.push_back(base::Url::parse("https://localhost/latest.json").value());
  auto checker =
      prepare_update_checker(settings, base::parse_semver("0.1.4").value(), nullptr, "probe");
  if (checker) {
    std::printf("bundle %s\n", checker->bundle_path.c_str());
  } else {
    std::printf("prepare-error %s\n", checker.error().text.c_str());
  }
  if (chdir("/") == 0) {
    const auto& again = starting_executable_path();
    std::printf("stable %s\n",
                &again == &exe && again.has_value() == exe.has_value() ? "yes" : "no");
  }
  return 0;
}
