/*
 * Registers the path commands, each a lambda that reads its arguments with read_arguments, hands
 * back the first rejection as the command's error, and otherwise turns the answer of a base path
 * operation into JSON. Only resolve_directory uses the stored identifier and executable directory,
 * passing both to ports::user_folder. Only resolve reads the process's working directory.
 * Operations whose answer may fail go through text_result, so their error text reaches the page
 * unchanged.
 */
#include "shell/modules/path_module.hpp"

#include <filesystem>
#include <sstream>
#include <vector>

#include "base/path_ops.hpp"
#include "ports/user_folders.hpp"
#include "shell/bridge/command_arguments.hpp"

namespace plomira::shell {
namespace {

// The base directory as pages name it: its number or its name.
std::expected<ports::BaseDirectory, std::string> directory_argument(const nlohmann::json& args) {
  // Arguments that are not an object count as lacking the member, so the one end() check covers
  // both cases.
  const auto it = args.is_object() ? args.find("directory") : args.end();
  if (it == args.end()) return std::unexpected("missing required argument \"directory\"");
  std::optional<ports::BaseDirectory> directory;
  // Integers are looked up by number and strings by name; any other JSON type, such as a float
  // like 1.0 or a bool, leaves `directory` empty and is rejected below.
  if (it->is_number_integer()) directory = ports::base_directory_numbered(it->get<long long>());
  if (it->is_string()) directory = ports::base_directory_named(it->get<std::string>());
  // dump writes the value as JSON, so an unknown name appears in quotes in the message.
  if (!directory) return std::unexpected("unknown base directory " + it->dump());
  return *directory;
}

// Unwraps an answer that may fail: its error text becomes the rejection, its string the JSON
// reply.
CommandResult text_result(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(result.error());
  return nlohmann::json(*result);
}

}  // namespace

PathModule::PathModule(std::string identifier, std::string executable_dir)
    : TableModule("path"),
      identifier_(std::move(identifier)),
      executable_dir_(std::move(executable_dir)) {
  // "path" is optional: when it is absent or empty, the reply is the base directory alone;
  // otherwise it is the base and the path joined by base::join_paths.
  on("resolve_directory", [this](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, directory_argument, Optional<std::string>{"path"});
    if (!read) return std::unexpected(read.error());
    const auto& [directory, below] = *read;
    const auto base = ports::user_folder(directory, identifier_, executable_dir_);
    // A base directory that user_folder cannot give rejects the command with user_folder's own
    // text.
    if (!base) return std::unexpected(base.error());
    if (!below || below->empty()) return nlohmann::json(*base);
    return nlohmann::json(base::join_paths(std::vector<std::string>{*base, *below}));
  });
  on("resolve", [](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::vector<std::string>>{"paths"});
    if (!read) return std::unexpected(read.error());
    const auto& [paths] = *read;
    std::error_code error;
    // The error_code overload does not throw; when the working directory cannot be read, the check
    // below resolves against "/" instead.
    const std::string cwd = std::filesystem::current_path(error).string();
    return nlohmann::json(base::resolve_paths(paths, error ? "/" : cwd));
  });
  on("normalize", [](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"path"});
    if (!read) return std::unexpected(read.error());
    const auto& [path] = *read;
    return nlohmann::json(base::normalize_path(path));
  });
  on("join", [](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::vector<std::string>>{"paths"});
    if (!read) return std::unexpected(read.error());
    const auto& [paths] = *read;
    return nlohmann::json(base::join_paths(paths));
  });
  on("dirname", [](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"path"});
    if (!read) return std::unexpected(read.error());
    const auto& [path] = *read;
    return text_result(base::path_dirname(path));
  });
  on("extname", [](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"path"});
    if (!read) return std::unexpected(read.error());
    const auto& [path] = *read;
    return text_result(base::path_extname(path));
  });
  on("basename", [](const CommandCall& call) -> CommandResult {
    const auto read =
        read_arguments(call.args, Required<std::string>{"path"}, Optional<std::string>{"ext"});
    if (!read) return std::unexpected(read.error());
    const auto& [path, ext] = *read;
    // "ext" is optional and is passed on as it is, absent included.
    return text_result(base::path_basename(path, ext));
  });
  on("is_absolute", [](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"path"});
    if (!read) return std::unexpected(read.error());
    const auto& [path] = *read;
    return nlohmann::json(base::is_absolute_path(path));
  });
}

}  // namespace plomira::shell
