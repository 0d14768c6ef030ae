#include "shell/modules/path_module.hpp"

#include <filesystem>
#include <sstream>
#include <vector>

#include "ports/user_folders.hpp"
#include "shell/paths/path_ops.hpp"

namespace plomira::shell {
namespace {

std::expected<std::vector<std::string>, std::string> string_list(const nlohmann::json& args,
                                                                 std::string_view name) {
  return argument<std::vector<std::string>>(args, name);
}

CommandResult text_result(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(result.error());
  return nlohmann::json(*result);
}

}  // namespace

PathModule::PathModule(std::string identifier, std::string executable_dir)
    : TableModule("path"),
      identifier_(std::move(identifier)),
      executable_dir_(std::move(executable_dir)) {
  on("resolve_directory", [this](const CommandCall& call) -> CommandResult {
    const auto it = call.args.is_object() ? call.args.find("directory") : call.args.end();
    if (it == call.args.end()) return std::unexpected("missing required argument \"directory\"");
    std::optional<platform::BaseDirectory> directory;
    if (it->is_number_integer())
      directory = platform::base_directory_numbered(it->get<long long>());
    if (it->is_string()) directory = platform::base_directory_named(it->get<std::string>());
    if (!directory) return std::unexpected("unknown base directory " + it->dump());

    std::optional<std::string> below;
    if (call.args.contains("path") && !call.args["path"].is_null()) {
      const auto path = argument<std::string>(call.args, "path");
      if (!path) return std::unexpected(path.error());
      below = *path;
    }
    const auto base = platform::user_folder(*directory, identifier_, executable_dir_);
    if (!base) return std::unexpected(base.error());
    if (!below || below->empty()) return nlohmann::json(*base);
    return nlohmann::json(join_paths(std::vector<std::string>{*base, *below}));
  });
  on("resolve", [](const CommandCall& call) -> CommandResult {
    const auto paths = string_list(call.args, "paths");
    if (!paths) return std::unexpected(paths.error());
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    return nlohmann::json(resolve_paths(*paths, error ? "/" : cwd));
  });
  on("normalize", [](const CommandCall& call) -> CommandResult {
    const auto path = argument<std::string>(call.args, "path");
    if (!path) return std::unexpected(path.error());
    return nlohmann::json(normalize_path(*path));
  });
  on("join", [](const CommandCall& call) -> CommandResult {
    const auto paths = string_list(call.args, "paths");
    if (!paths) return std::unexpected(paths.error());
    return nlohmann::json(join_paths(*paths));
  });
  on("dirname", [](const CommandCall& call) -> CommandResult {
    const auto path = argument<std::string>(call.args, "path");
    if (!path) return std::unexpected(path.error());
    return text_result(path_dirname(*path));
  });
  on("extname", [](const CommandCall& call) -> CommandResult {
    const auto path = argument<std::string>(call.args, "path");
    if (!path) return std::unexpected(path.error());
    return text_result(path_extname(*path));
  });
  on("basename", [](const CommandCall& call) -> CommandResult {
    const auto path = argument<std::string>(call.args, "path");
    if (!path) return std::unexpected(path.error());
    std::optional<std::string> ext;
    if (call.args.contains("ext") && !call.args["ext"].is_null()) {
      const auto given = argument<std::string>(call.args, "ext");
      if (!given) return std::unexpected(given.error());
      ext = *given;
    }
    return text_result(path_basename(*path, ext));
  });
  on("is_absolute", [](const CommandCall& call) -> CommandResult {
    const auto path = argument<std::string>(call.args, "path");
    if (!path) return std::unexpected(path.error());
    return nlohmann::json(is_absolute_path(*path));
  });
}

}  // namespace plomira::shell
