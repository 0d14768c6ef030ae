/*
 * Starts the program anew and ends the current process. relaunch_program picks the executable that
 * a bundle's Info.plist names when the path lies in Contents/MacOS, and start_relaunch starts it
 * with the earlier arguments. relaunch then exits whether or not that start worked.
 */
#include "update/relaunch.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/child_process.hpp"
#include "base/log.hpp"
#include "update/info_plist.hpp"

namespace plomira::update {
std::filesystem::path relaunch_program(const std::filesystem::path& executable) {
  const auto macos = executable.parent_path();
  const auto contents = macos.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return executable;
  if (auto info = read_info_plist(contents / "Info.plist");
      info && info->executable && is_plain_file_name(*info->executable))
    return macos / *info->executable;
  return executable;
}

UpdateResult<void> start_relaunch(const std::filesystem::path& executable,
                                  std::span<const std::string> arguments) {
  const auto program = relaunch_program(executable);
  std::vector<std::string> argv = {program.string()};
  // arguments[0] is replaced by the program's path and the rest pass unchanged; empty arguments
  // start the program with its path alone.
  if (!arguments.empty()) argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
  if (auto process = base::start_process(program, argv); !process)
    return update_error(UpdateError::Kind::io, std::strerror(process.error()));
  return {};
}

void relaunch(const UpdateResult<std::filesystem::path>& executable,
              std::span<const std::string> arguments) {
  if (executable) {
    if (auto started = start_relaunch(*executable, arguments); !started) {
      base::log::write(base::log::Level::error, base::log::kProgramTarget, base::log::kProgramFile,
                       __LINE__, [&] { return "failed to restart app: " + started.error().text; });
    }
  }
  // _Exit runs no atexit handlers and need not flush stdio streams, so pending output is flushed
  // first. The exit status is 0 even when the restart failed.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace plomira::update
