#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plomira::base {

// Operations on "/"-separated path texts. None of them touches the file system.

// Collapses repeated separators and "." parts and folds "name/.." pairs; keeps a leading "/" and
// a trailing one; ".." above the root stays at the root, above a relative start it stays. An
// empty path gives ".".
std::string normalize_path(std::string_view path);

// The non-empty parts joined with "/" and normalised; "." when every part is empty.
std::string join_paths(std::span<const std::string> parts);

// Works from the last part to the first until an absolute path is formed, starting from `cwd`
// when none of them is absolute; normalised, without a trailing separator.
std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd);

bool is_absolute_path(std::string_view path);

// The path without its last part ("/a/b/" gives "/a", "a" gives "."). A path with no parent (the
// root, an empty path) is an error.
std::expected<std::string, std::string> path_dirname(std::string_view path);

// The extension of the last part without its dot ("a/b.tar.gz" gives "gz"). A last part without
// one (".profile", "README", "..") is an error.
std::expected<std::string, std::string> path_extname(std::string_view path);

// The last part ("/a/b/" gives "b"), with `ext` removed from its end when it ends with it and is
// not all of it. A path without a last part ("/", "..", "") is an error.
std::expected<std::string, std::string> path_basename(std::string_view path,
                                                      std::optional<std::string_view> ext);

}  // namespace plomira::base
