/*
 * Implements the text-only path operations. Every public function except is_absolute_path passes
 * its input through normalize_path, which splits on "/" and folds "." and ".." parts. The
 * extension and base-name functions then read the final part through last_part.
 */
#include "base/path_ops.hpp"

#include <vector>

namespace plomira::base {
namespace {

// Empty parts are dropped, so "/a//b/" gives [a, b]. The loop runs once past the last slash to
// take the final part.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The last part of the normalised path; empty when there is none.
std::string_view last_part(std::string_view normalized) {
  while (normalized.size() > 1 && normalized.back() == '/') normalized.remove_suffix(1);
  // The "./" that normalize_path can give is trimmed to "." first, so it also has no last part.
  if (normalized == "/" || normalized == "." || normalized == "..") return {};
  const std::size_t slash = normalized.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? normalized : normalized.substr(slash + 1);
  // ".." after a slash, as in "../..", is refused the same way.
  return last == ".." ? std::string_view{} : last;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (const std::string_view part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." folds the previous name, but not an earlier kept ".." ("../../a" stays). With nothing
      // to fold, it is dropped on an absolute path and kept on a relative one.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Example: "a/.." gives "." and "a/../" gives "./". An absolute path is never empty here, and
  // the root is not given a second slash.
  if (out.empty()) return trailing ? "./" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join_paths(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  // Reads from the last part backwards and stops once the text is absolute: ["/x", "a", "/y", "b"]
  // gives "/y/b".
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute_path(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (!is_absolute_path(resolved)) resolved = std::string(cwd) + "/" + resolved;
  std::string out = normalize_path(resolved);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::expected<std::string, std::string> path_dirname(std::string_view path) {
  const std::string normalized = normalize_path(path);
  // The empty path is refused here because normalize_path would turn it into ".".
  if (path.empty() || normalized == "/")
    return std::unexpected("the path \"" + std::string(path) + "\" has no parent directory");
  std::string_view trimmed = normalized;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(trimmed.substr(0, slash));
}

std::expected<std::string, std::string> path_extname(std::string_view path) {
  const std::string normalized = normalize_path(path);
  const std::string_view last = last_part(normalized);
  const std::size_t dot = last.rfind('.');
  // A dot at index 0 is a leading dot, as in ".profile". "name." gives an empty extension, not an
  // error.
  if (last.empty() || dot == std::string_view::npos || dot == 0)
    return std::unexpected("the path \"" + std::string(path) + "\" has no extension");
  return std::string(last.substr(dot + 1));
}

std::expected<std::string, std::string> path_basename(std::string_view path,
                                                      std::optional<std::string_view> ext) {
  const std::string normalized = normalize_path(path);
  std::string_view last = last_part(normalized);
  if (path.empty() || last.empty())
    return std::unexpected("the path \"" + std::string(path) + "\" has no base name");
  // Only a strict suffix is removed: "b.txt" with ".txt" gives "b", but ".txt" stays as it is.
  if (ext && !ext->empty() && last.size() > ext->size() && last.ends_with(*ext))
    last.remove_suffix(ext->size());
  return std::string(last);
}

}  // namespace plomira::base
