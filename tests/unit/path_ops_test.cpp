/*
 * Tests the path helpers and the Linux directory lookup against table cases. The path functions
 * work on text alone, while resolve_directory reads everything through a DirectoryEnvironment
 * built by the helper below, so no real variables or files are touched. Errors travel as
 * std::expected and are shown as "!" in the tables.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backends/linux/xdg_user_folders.hpp"
#include "base/path_ops.hpp"
#include "ports/user_folders.hpp"

namespace plomira::shell {
namespace {

using backends::linux::DirectoryEnvironment;
using backends::linux::resolve_directory;
using ports::base_directory_named;
using ports::base_directory_numbered;
using ports::BaseDirectory;

// Repeated slashes collapse, "." and ".." are resolved and a trailing slash survives. An empty
// input gives ".". A relative path keeps leading ".." parts: "a/./b/../../.." goes a, b, back to
// a, back to empty, then one more up, giving "..". At the root, ".." is dropped, so "/../../x" is
// "/x".
TEST(PathOps, Normalize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b/", "/a/b/"},
      {"/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
      {"a/./b/../../..", ".."},
      {"../a/../../b", "../../b"},
      {"/../../x", "/x"},
      {"a/..", "."},
      {"a/../", "./"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base::normalize_path(in), out) << in;
}

TEST(PathOps, JoinAndResolve) {
  using V = std::vector<std::string>;
  // Joining concatenates and then normalizes, so the final ".." removes "quux".
  EXPECT_EQ(base::join_paths(V{"/foo", "bar", "baz/asdf", "quux", ".."}), "/foo/bar/baz/asdf");
  // Empty parts are skipped and a later absolute part does not restart the path, so "a" + "/b" is
  // "a/b".
  EXPECT_EQ(base::join_paths(V{"a", "", "/b"}), "a/b");
  EXPECT_EQ(base::join_paths(V{"", ""}), ".");
  EXPECT_EQ(base::join_paths(V{}), ".");

  // Parts are taken from the right until one is absolute; if none is, the working directory is put
  // in front. A trailing slash is dropped here, unlike with normalize_path.
  EXPECT_EQ(base::resolve_paths(V{"/foo/bar", "./baz"}, "/cwd"), "/foo/bar/baz");
  EXPECT_EQ(base::resolve_paths(V{"/foo/bar", "/tmp/file/"}, "/cwd"), "/tmp/file");
  EXPECT_EQ(base::resolve_paths(V{"www", "static_files/png/", "../gif/image.gif"}, "/home/me"),
            "/home/me/www/static_files/gif/image.gif");
  EXPECT_EQ(base::resolve_paths(V{}, "/home/me"), "/home/me");
  // Four levels up from /home/me stop at the root instead of failing.
  EXPECT_EQ(base::resolve_paths(V{"../../../.."}, "/home/me"), "/");
}

// An extension needs a dot that is not the first character of the last name, so ".profile" has
// none while "name." has an empty one. "/", "" and a name ending in ".." fail for basename.
TEST(PathOps, PartsOfAPath) {
  struct Case {
    std::string path, dirname, extname, basename;  // "!" marks an error
  };
  for (const Case& c : std::vector<Case>{
           {"/a/b/file.tar.gz", "/a/b", "gz", "file.tar.gz"},
           {"/a/b/", "/a", "!", "b"},
           {"/a", "/", "!", "a"},
           {"file.txt", ".", "txt", "file.txt"},
           {"dir/.profile", "dir", "!", ".profile"},
           {"name.", ".", "", "name."},
           {"/", "!", "!", "!"},
           {"", "!", "!", "!"},
           {"a/..", ".", "!", "!"},
       }) {
    const auto text = [](const std::expected<std::string, std::string>& r) {
      return r ? *r : std::string("!");
    };
    EXPECT_EQ(text(base::path_dirname(c.path)), c.dirname) << c.path;
    EXPECT_EQ(text(base::path_extname(c.path)), c.extname) << c.path;
    EXPECT_EQ(text(base::path_basename(c.path, std::nullopt)), c.basename) << c.path;
  }
  // A suffix is stripped only when it matches and does not make up the whole name.
  EXPECT_EQ(base::path_basename("/x/report.pdf", ".pdf").value(), "report");
  EXPECT_EQ(base::path_basename("/x/.pdf", ".pdf").value(), ".pdf")
      << "never strips the whole name";
  EXPECT_EQ(base::path_basename("/x/report.pdf", ".txt").value(), "report.pdf");
  EXPECT_EQ(base::path_extname("README").error(), "the path \"README\" has no extension");
  EXPECT_TRUE(base::is_absolute_path("/x"));
  EXPECT_FALSE(base::is_absolute_path("x/y"));
  EXPECT_FALSE(base::is_absolute_path(""));
}

// The fake getenv answers only from the given map. user_dirs_text stands for the contents of the
// user-dirs file, and the fixed executable folder and identifier feed the resource and app_
// directories.
DirectoryEnvironment environment(std::map<std::string, std::string> vars,
                                 std::string user_dirs = "") {
  DirectoryEnvironment env;
  env.getenv = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.user_dirs_text = std::move(user_dirs);
  env.executable_dir = "/opt/Plomira.app/Contents/MacOS";
  env.identifier = "example.plomira.planner";
  return env;
}

// Set XDG variables replace the defaults, but the relative XDG_CACHE_HOME is ignored and falls
// back to ~/.cache. The trailing slash of "/data/" is trimmed. Each app_ folder appends the
// identifier, and app_log adds "logs" to app_data. Without XDG_RUNTIME_DIR the runtime directory
// is an error. Resources sits beside the executable's MacOS folder. The desktop falls back to
// ~/Desktop, but download has no fallback.
TEST(PathDirectories, FollowXdgRulesUnderTheIdentifier) {
  const auto bare = environment({{"HOME", "/home/ann"}});
  const auto custom = environment({{"HOME", "/home/ann"},
                                   {"XDG_CONFIG_HOME", "/cfg"},
                                   {"XDG_DATA_HOME", "/data/"},
                                   {"XDG_CACHE_HOME", "relative/is/ignored"},
                                   {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                   {"TMPDIR", "/var/tmp"}});
  struct Case {
    BaseDirectory dir;
    std::string bare, custom;  // "!" marks an error
  };
  using enum BaseDirectory;
  for (const Case& c : std::vector<Case>{
           {home, "/home/ann", "/home/ann"},
           {config, "/home/ann/.config", "/cfg"},
           {data, "/home/ann/.local/share", "/data"},
           {cache, "/home/ann/.cache", "/home/ann/.cache"},
           {app_config, "/home/ann/.config/example.plomira.planner",
            "/cfg/example.plomira.planner"},
           {app_data, "/home/ann/.local/share/example.plomira.planner",
            "/data/example.plomira.planner"},
           {app_local_data, "/home/ann/.local/share/example.plomira.planner",
            "/data/example.plomira.planner"},
           {app_cache, "/home/ann/.cache/example.plomira.planner",
            "/home/ann/.cache/example.plomira.planner"},
           {app_log, "/home/ann/.local/share/example.plomira.planner/logs",
            "/data/example.plomira.planner/logs"},
           {font, "/home/ann/.local/share/fonts", "/data/fonts"},
           {executable, "/home/ann/.local/bin", "/home/ann/.local/bin"},
           {runtime, "!", "/run/user/1000"},
           {temp, "/tmp", "/var/tmp"},
           {resource, "/opt/Plomira.app/Contents/Resources", "/opt/Plomira.app/Contents/Resources"},
           {desktop, "/home/ann/Desktop", "/home/ann/Desktop"},
           {download, "!", "!"},
       }) {
    const auto text = [](const std::expected<std::string, std::string>& r) {
      return r ? *r : std::string("!");
    };
    EXPECT_EQ(text(resolve_directory(c.dir, bare)), c.bare) << static_cast<int>(c.dir);
    EXPECT_EQ(text(resolve_directory(c.dir, custom)), c.custom) << static_cast<int>(c.dir);
  }
  EXPECT_EQ(resolve_directory(runtime, bare).error(), "this system has no Runtime directory");
  // Without HOME even the home directory fails.
  EXPECT_FALSE(resolve_directory(home, environment({})));
}

// In the user-dirs text, the comment line is skipped, $HOME is expanded and an absolute value is
// taken as it stands. A value equal to the home folder counts as unset, and a relative one is
// ignored.
TEST(PathDirectories, ReadUserDirsFile) {
  const auto env = environment({{"HOME", "/home/ann"}},
                               "# written by xdg-user-dirs-update\n"
                               "XDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\n"
                               "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                               "XDG_MUSIC_DIR=\"/srv/music\"\n"
                               "XDG_VIDEOS_DIR=\"$HOME/\"\n"
                               "XDG_PICTURES_DIR=\"relative\"\n");
  using enum BaseDirectory;
  EXPECT_EQ(resolve_directory(desktop, env).value(), "/home/ann/Bureaublad");
  EXPECT_EQ(resolve_directory(download, env).value(), "/home/ann/Downloads");
  EXPECT_EQ(resolve_directory(audio, env).value(), "/srv/music");
  EXPECT_FALSE(resolve_directory(video, env)) << "the home directory itself means unset";
  EXPECT_FALSE(resolve_directory(picture, env)) << "relative values are ignored";
}

TEST(PathDirectories, NumbersAndNames) {
  // Numbers run from 1 to 23 here, so 0 and 24 have no directory.
  EXPECT_EQ(base_directory_numbered(14), BaseDirectory::app_data);
  EXPECT_EQ(base_directory_numbered(0), std::nullopt);
  EXPECT_EQ(base_directory_numbered(24), std::nullopt);
  EXPECT_EQ(base_directory_named("AppLog"), BaseDirectory::app_log);
  // Names must match exactly, case included, so "appdata" finds nothing.
  EXPECT_EQ(base_directory_named("appdata"), std::nullopt);
}

}  // namespace
}  // namespace plomira::shell
