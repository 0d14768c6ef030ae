// plomira-release deb: makes the Debian package a person installs Plomira with for the first time,
// from the same release bundle the update archive is packed from. Debian's own tools do the Debian
// work: dpkg-shlibdeps finds the dependencies, dpkg-gencontrol writes the control file (with the
// installed size), dpkg-deb builds the package; this file lays out what goes in.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/debian_version.hpp"
#include "base/html_text.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "command.hpp"
#include "config/build_settings.hpp"
#include "elf_architecture.hpp"
#include "manifest_checks.hpp"
#include "outside_tool.hpp"
#include "package_icon_128.hpp"
#include "package_icon_256.hpp"
#include "package_icon_32.hpp"
#include "package_settings.hpp"
#include "package_texts.hpp"
#include "release_date.hpp"
#include "release_mode.hpp"
#include "update/bundle_kind.hpp"
#include "update/info_plist.hpp"
#include "update/package_fields.hpp"

namespace plomira::release_tool {
namespace {

namespace fs = std::filesystem;

// Shown on a wrong call, and listed in the tool's overall usage through the registration at the
// end of this file.
constexpr std::string_view kUsage = "BUNDLE_DIR -o OUT_DIR [--pub-date DATE]";
constexpr std::string_view kPackage = update::kDebianPackageName;
// Where scripts/install --system puts the bundle too; the privileged update expects it there.
constexpr std::string_view kAppDir = "/opt/plomira";
// The administrator's update runs this executable of the installed bundle.
constexpr std::string_view kInstallerExecutable = "plomira-installer";

// Every error of the command goes through here: the message goes to standard error and the exit
// status is 1.
int fail(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

using Substitutions = std::vector<std::pair<std::string_view, std::string>>;

// Replaces each placeholder in turn. The search resumes after the inserted value, so a value that
// holds its own placeholder is not expanded again; for example "@A@-@A@" with @A@ as "x" gives
// "x-x". A later pair also sees text that earlier pairs put in.
std::string filled(std::string_view text, const Substitutions& substitutions) {
  std::string out(text);
  for (const auto& [placeholder, value] : substitutions) {
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size()))
      out.replace(at, placeholder.size(), value);
  }
  return out;
}

// A paragraph as the extended description of a control file: lines of at most 79 characters,
// each begun with a space.
std::string control_paragraph(std::string_view text) {
  // Words are split on spaces, tabs and newlines, so the paragraph's own line breaks are not kept.
  // Runs of separators give empty words, which are skipped. Input with no words gives an empty
  // string, which maker() takes to mean an empty description.
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    // With no separator left, end is the text's size; start then goes one past it and the loop
    // ends.
    const auto end = std::min(text.find_first_of(" \t\n", start), text.size());
    const auto word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // A line is closed when a space and the next word would take it past 78 characters, so with
    // its leading space each line stays within 79. For example, a 70-character line and a 9-letter
    // word (70+1+9=80) start a new line. The last line gets no newline.
    if (!line.empty() && line.size() + 1 + word.size() > 78) {
      out += " " + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) out += " " + line;
  return out;
}

// Used for the maintainer and summary, which must each fit on one line of the control file.
bool one_line(std::string_view text) {
  return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

bool is_identifier(std::string_view id) {
  // Dot-separated labels of letters, digits, '_' and '-'; at least two of them.
  std::size_t labels = 0;
  // The loop runs once more than there are dots; start passes the end only after the last label.
  // An empty id, a leading or trailing dot, or two dots in a row make an empty label and fail.
  // "org.plomira" has two labels and passes; "plomira" has one and fails.
  for (std::size_t start = 0; start <= id.size(); ++labels) {
    const auto dot = std::min(id.find('.', start), id.size());
    const auto label = id.substr(start, dot - start);
    if (label.empty() || !std::ranges::all_of(label, [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-';
        }))
      return false;
    start = dot + 1;
  }
  return labels >= 2;
}

// Beyond update::is_plain_file_name, only letters, digits, '.', '_' and '-' are allowed, which
// lets run_deb put the name in double quotes for the launcher's command without escaping.
bool is_executable_name(std::string_view name) {
  return update::is_plain_file_name(name) && std::ranges::all_of(name, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
         });
}

// What the package says about its maker, from the build's settings.
struct Maker {
  std::string maintainer;  // "Name <address>"
  std::string name;        // the name part
  std::string homepage;
  std::string screenshot;
};

// Each empty setting falls back to something taken from the build's origin URL: the maintainer
// becomes support at the origin's host, and the homepage becomes the origin itself. The summary
// and description are checked here too, so every package setting is known usable before run_deb
// lays anything out.
std::expected<Maker, std::string> maker() {
  const auto& settings = package_settings();
  const auto origin = base::Url::parse(config::build_settings().origin);
  if (!origin) return std::unexpected("the build's origin is no URL");
  Maker out;
  out.maintainer = settings.maintainer.empty() ? "Plomira <support@" + origin->host() + ">"
                                               : std::string(settings.maintainer);
  // open == 0 means there is no name before " <", and npos means there is no address part; these,
  // and a missing final '>', are refused. From "Plomira <support@host>" the name is "Plomira".
  const auto open = out.maintainer.find(" <");
  if (!one_line(out.maintainer) || open == 0 || open == std::string::npos ||
      out.maintainer.back() != '>')
    return std::unexpected("PLOMIRA_DEB_MAINTAINER: \"" + out.maintainer +
                           "\" is not \"Name <address>\"");
  out.name = out.maintainer.substr(0, open);
  std::string origin_text(config::build_settings().origin);
  while (!origin_text.empty() && origin_text.back() == '/') origin_text.pop_back();
  out.homepage = settings.homepage.empty() ? origin_text : std::string(settings.homepage);
  if (auto refusal = check_archive_url(out.homepage))
    return std::unexpected("PLOMIRA_DEB_HOMEPAGE: " + *refusal);
  // The maker serves this image beside the program's page.
  out.screenshot = origin_text + "/desktop/screenshot.png";
  // The summary is the first line of the control file's description, so it must be a single line.
  if (!one_line(settings.summary) || settings.summary.size() > 79)
    return std::unexpected("PLOMIRA_DEB_SUMMARY must be one line of at most 79 characters");
  if (control_paragraph(settings.description).empty())
    return std::unexpected("PLOMIRA_DEB_DESCRIPTION is empty");
  return out;
}

// What the bundle says about itself in Contents/Info.plist.
struct BundleFacts {
  std::string identifier;
  std::string executable;
  base::Version version;
};

// Missing entries read as empty strings, which the checks below refuse. Each returned field is
// therefore usable: the identifier for file names, the executable name for the launcher command,
// and the version for the Debian version and the metainfo.
std::expected<BundleFacts, std::string> bundle_facts(const fs::path& bundle) {
  const auto plist = bundle / "Contents" / "Info.plist";
  const auto info = update::read_info_plist(plist);
  if (!info) return std::unexpected("cannot read " + plist.string());
  BundleFacts facts;
  facts.identifier = info->identifier.value_or("");
  facts.executable = info->executable.value_or("");
  if (!is_identifier(facts.identifier))
    return std::unexpected(plist.string() + ": \"" + facts.identifier +
                           "\" is no application identifier");
  if (!is_executable_name(facts.executable))
    return std::unexpected(plist.string() + ": \"" + facts.executable + "\" is no executable name");
  const auto version = base::parse_semver(info->short_version.value_or(""));
  if (!version)
    return std::unexpected(plist.string() + ": \"" + info->short_version.value_or("") +
                           "\" is no semantic version (" + version.error() + ")");
  facts.version = *version;
  return facts;
}

// A file shorter than four bytes fails the read and counts as not ELF.
bool is_elf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::string_view(magic, 4) ==
                                             "\x7f"
                                             "ELF";
}

// Copies the bundle below `to`: folders and regular files only, never through a link.
std::string copy_bundle(const fs::path& from, const fs::path& to) {
  // Returns an empty string when everything was copied, and otherwise the reason; copying stops at
  // the first error. symlink_status looks at the entry itself, so a link anywhere in the bundle
  // refuses the whole package instead of copying what it points to.
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return to.string() + ": " + error.message();
  for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
       it.increment(error)) {
    const auto target = to / it->path().lexically_relative(from);
    const auto status = it->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) {
      fs::create_directory(target, error);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(it->path(), target, error);
    } else {
      return it->path().string() + ": a package holds only folders and regular files";
    }
    if (error) return target.string() + ": " + error.message();
  }
  if (error) return from.string() + ": " + error.message();
  return {};
}

// Every entry gets its release_mode, whatever the maker's umask was.
std::string normalise_modes(const fs::path& root) {
  // Returns an empty string on success and stops at the first entry that cannot be read or
  // changed; an iteration error ends the loop and is reported after it.
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) return it->path().string() + ": cannot be read";
    if (S_ISLNK(info.st_mode)) continue;  // a chmod would change what it names
    if (::chmod(it->path().c_str(), release_mode(info.st_mode)) != 0)
      return it->path().string() + ": cannot be changed";
  }
  if (error) return root.string() + ": " + error.message();
  return {};
}

// Creates missing parent folders and replaces any existing file. A failure to make the folders and
// a failure to write give the same message. The file's mode comes from the umask until
// normalise_modes runs.
std::string write_file(const fs::path& path, std::string_view text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (error || !out) return path.string() + ": cannot be written";
  return {};
}

// Views an embedded icon array as text so it fits the same list as the generated files; the view
// points into the array and copies nothing.
template <std::size_t N>
std::string_view bytes_of(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The scratch folder the package is laid out in; gone when this ends.
class ScratchFolder {
 public:
  // mkdtemp turns XXXXXX into a newly created folder. If that fails, path_ stays empty, which
  // run_deb checks before using it. When the system's temporary folder cannot be found, "/tmp" is
  // used.
  ScratchFolder() {
    std::error_code error;
    auto temp = fs::temp_directory_path(error);
    if (error) temp = "/tmp";
    std::string pattern = (temp / "plomira-deb.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // Copying is forbidden, so only one object removes the folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Removes the whole tree, so every return from run_deb after this point cleans up. The finished
  // package is written to OUT_DIR, outside the folder, and is kept.
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Everything that can be checked without writing comes first: arguments, bundle, version, maker,
// date and processor. Then the tree is laid out in a scratch folder, binaries are stripped and
// modes fixed, and only then do the Debian tools run, each reading what the earlier steps left.
int run_deb(std::span<const std::string_view> args) {
  std::optional<fs::path> bundle_arg, out_dir;
  std::string pub_date = "now";
  // Options may come in any order, and the one word not starting with '-' is the bundle. An option
  // without its value, a second bundle or an unknown option prints the usage.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out_dir = fs::path(args[++i]);
    } else if (args[i] == "--pub-date" && i + 1 < args.size()) {
      pub_date = args[++i];
    } else if (!bundle_arg && !args[i].starts_with("-")) {
      bundle_arg = fs::path(args[i]);
    } else {
      return fail("usage: plomira-release deb " + std::string(kUsage));
    }
  }
  if (!bundle_arg || !out_dir) return fail("usage: plomira-release deb " + std::string(kUsage));
  std::error_code error;
  // "Plomira.app/" normalises to a path with an empty file name, and its parent_path is
  // ".../Plomira.app" itself. symlink_status then refuses a link standing in for the folder.
  fs::path bundle = fs::absolute(*bundle_arg, error).lexically_normal();
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  if (!fs::is_directory(fs::symlink_status(bundle, error)))
    return fail(bundle.string() + ": not a directory");

  const auto facts = bundle_facts(bundle);
  if (!facts) return fail(facts.error());
  const auto executable = bundle / "Contents" / "MacOS" / facts->executable;
  // The executable must be a regular file, not a link, that this process is allowed to run.
  if (!fs::is_regular_file(fs::symlink_status(executable, error)) ||
      ::access(executable.c_str(), X_OK) != 0)
    return fail(executable.string() + ": no executable");
  // The package file name, the control file and the changelog use this Debian form of the bundle's
  // semantic version.
  const auto version = base::debian_version(facts->version);
  if (!version) return fail("version " + facts->version.to_string() + ": " + version.error());
  const auto who = maker();
  if (!who) return fail(who.error());
  const auto released = release_time(pub_date);
  if (!released) return fail("--pub-date: " + released.error());

  // The package is for the processor this machine packages for, which must be the bundle's.
  const std::vector<std::string> print_arch = {"dpkg", "--print-architecture"};
  const auto architecture = outside_tool_output(print_arch);
  if (!architecture) return fail(architecture.error());
  // Both values are Debian's words, and the bundle's comes from its ELF header. A bundle built for
  // another processor is therefore refused before any file is written.
  const auto built_for = debian_architecture_of(executable);
  if (!built_for) return fail(executable.string() + ": " + built_for.error());
  if (*built_for != *architecture)
    return fail(executable.string() + " is built for " + *built_for + ", but this machine makes " +
                *architecture + " packages");

  ScratchFolder scratch;
  if (scratch.path().empty()) return fail("cannot make a scratch folder");
  const auto& work = scratch.path();
  // The tree sits at debian/<package> inside the scratch folder, the layout that dpkg-gencontrol's
  // -P option and the relative -e paths below depend on.
  const fs::path root_rel = fs::path("debian") / kPackage;
  const auto root = work / root_rel;
  const std::string app_dir(kAppDir);
  const auto installed_bundle = app_dir + "/Plomira.app";
  const auto& id = facts->identifier;
  const auto& settings = package_settings();

  // substr(1) drops the leading '/' of /opt/plomira; joining an absolute path would replace root
  // instead of going below it.
  if (auto problem = copy_bundle(bundle, root / app_dir.substr(1) / "Plomira.app");
      !problem.empty())
    return fail(problem);
  // The package's copy knows by this file that the package system keeps it, and updates through
  // it.
  if (auto problem =
          write_file(update::package_marker_path(root / app_dir.substr(1) / "Plomira.app"),
                     std::string(kPackage) + "\n");
      !problem.empty())
    return fail(problem);

  const Substitutions common = {
      {"@PACKAGE@", std::string(kPackage)},
      {"@APP_DIR@", app_dir},
      {"@IDENTIFIER@", id},
      {"@VERSION@", facts->version.to_string()},
      {"@DEBIAN_VERSION@", *version},
      {"@ARCHITECTURE@", *architecture},
      {"@MAINTAINER@", who->maintainer},
      {"@HOMEPAGE@", who->homepage},
      {"@SUMMARY@", std::string(settings.summary)},
      {"@DESCRIPTION@", control_paragraph(settings.description)},
      {"@DEVELOPER@", who->name},
      {"@YEAR@", format_release_time(*released, "%Y")},
      {"@DATE@", format_release_time(*released, "%a, %d %b %Y %H:%M:%S +0000")},
  };
  // The metainfo file is XML, so every text that comes from the settings or the origin is escaped
  // with html_text; the version and date are produced by this code.
  const Substitutions metainfo = {
      {"@IDENTIFIER@", id},
      {"@SUMMARY@", base::html_text(settings.summary)},
      {"@DESCRIPTION@", base::html_text(settings.description)},
      {"@DEVELOPER@", base::html_text(who->name)},
      {"@HOMEPAGE@", base::html_text(who->homepage)},
      {"@SCREENSHOT@", base::html_text(who->screenshot)},
      {"@VERSION@", facts->version.to_string()},
      {"@DATE@", format_release_time(*released, "%Y-%m-%d")},
  };
  // The cleanup script is inserted into each maintainer script first and the common values second,
  // so placeholders inside the cleanup script are filled too.
  const auto scripts = filled(texts::bundle_cleanup_sh, common);
  const auto doc = root / "usr/share/doc" / kPackage;
  // The executable's name is plain (checked above), so quoting it needs no escapes.
  const std::string exec = "\"" + installed_bundle + "/Contents/MacOS/" + facts->executable + "\"";
  // The control and changelog texts go in debian/ beside the tree, where dpkg-gencontrol reads
  // them. Everything under root becomes the package's content, or its control area when under
  // DEBIAN.
  std::vector<std::pair<fs::path, std::string>> files = {
      {work / "debian/control", filled(texts::control_in, common)},
      {work / "debian/changelog", filled(texts::changelog_in, common)},
      {root / "DEBIAN/preinst", filled(filled(texts::preinst, {{"@CLEANUP@", scripts}}), common)},
      {root / "DEBIAN/prerm", filled(filled(texts::prerm, {{"@CLEANUP@", scripts}}), common)},
      {root / "DEBIAN/postrm", filled(filled(texts::postrm, {{"@CLEANUP@", scripts}}), common)},
      {root / "usr/share/applications" / (id + ".desktop"),
       filled(texts::launcher_desktop_in, {{"@EXEC@", exec}, {"@IDENTIFIER@", id}})},
      {root / "usr/share/metainfo" / (id + ".metainfo.xml"),
       filled(texts::metainfo_xml_in, metainfo)},
      {root / "usr/share/polkit-1/actions" / (id + ".update.policy"),
       filled(texts::update_policy_in,
              {{"@IDENTIFIER@", id},
               {"@INSTALLER_PATH@",
                installed_bundle + "/Contents/MacOS/" + std::string(kInstallerExecutable)}})},
      {doc / "copyright", filled(texts::copyright_in, common)},
      {root / "usr/share/lintian/overrides" / kPackage, filled(texts::lintian_overrides, common)},
  };
  const std::vector<std::pair<std::string_view, std::string_view>> icons = {
      {"32x32", bytes_of(package_icon_32)},
      {"128x128", bytes_of(package_icon_128)},
      {"256x256", bytes_of(package_icon_256)}};
  // The icons' bytes are written unchanged, one PNG per size folder, each named after the
  // identifier like the launcher.
  for (const auto& [size, png] : icons)
    files.emplace_back(root / "usr/share/icons/hicolor" / size / "apps" / (id + ".png"), png);
  for (const auto& [path, text] : files)
    if (auto problem = write_file(path, text); !problem.empty()) return fail(problem);
  // Files are written with the umask's mode, and dpkg needs the maintainer scripts to be runnable.
  for (const char* script : {"preinst", "prerm", "postrm"})
    if (::chmod((root / "DEBIAN" / script).c_str(), 0755) != 0) return fail("cannot write scripts");

  // Debian's changelog of the package: the one dpkg-gencontrol reads, compressed as Debian keeps
  // it.
  const std::vector<std::string> gzip = {"gzip", "-9nc", "debian/changelog"};
  // -n leaves out the file name and time, so the same changelog compresses to the same bytes. -c
  // writes to standard output, which goes to the doc folder's changelog.gz. gzip runs in work
  // because the path it is given is relative.
  if (auto problem = run_outside_tool(gzip, {.directory = work, .output = doc / "changelog.gz"});
      !problem.empty())
    return fail(problem);

  // Executables and libraries lose their symbol tables as Debian's packages do; the update archive
  // keeps the build's files as they are.
  std::vector<std::string> elf_files;
  std::vector<fs::path> package_files;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    // Only folders and regular files were copied in, so no entry here is a link.
    if (!it->is_regular_file(error)) continue;
    // Paths relative to root are the paths inside the package. The DEBIAN control area is neither
    // checksummed nor stripped.
    const auto relative = it->path().lexically_relative(root);
    if (*relative.begin() == "DEBIAN") continue;
    package_files.push_back(relative);
    if (!is_elf(it->path())) continue;
    // Files that may be run lose all their symbols. Other ELF files, such as libraries, get
    // --strip-unneeded, which keeps the symbols linking needs. Both kinds lose the .comment and
    // .note sections.
    const bool runnable = ::access(it->path().c_str(), X_OK) == 0;
    std::vector<std::string> strip = {"strip", "--remove-section=.comment",
                                      "--remove-section=.note"};
    if (!runnable) strip.push_back("--strip-unneeded");
    strip.push_back(it->path().string());
    if (auto problem = run_outside_tool(strip); !problem.empty()) return fail(problem);
    // dpkg-shlibdeps gets each ELF file with -e, as a path relative to work, where it runs.
    elf_files.push_back("-e" + (root_rel / relative).string());
  }
  if (error) return fail(root.string() + ": " + error.message());
  // Modes are fixed after copying and stripping and before the Debian tools read the tree.
  if (auto problem = normalise_modes(root); !problem.empty()) return fail(problem);

  // The dependencies from what the executables really load, then the control file with them and
  // the installed size, then the checksums dpkg keeps of every file.
  const auto substvars = (fs::path("debian") / kPackage).string() + ".substvars";
  // dpkg-shlibdeps writes the dependencies into the substvars file, and dpkg-gencontrol fills them
  // into the control file from there. Both run in work, where debian/control is and the relative
  // paths lead.
  std::vector<std::string> shlibdeps = {"dpkg-shlibdeps", "-T" + substvars};
  shlibdeps.insert(shlibdeps.end(), elf_files.begin(), elf_files.end());
  if (auto problem = run_outside_tool(shlibdeps, {.directory = work, .output = {}});
      !problem.empty())
    return fail(problem);
  const std::vector<std::string> gencontrol = {"dpkg-gencontrol", "-p" + std::string(kPackage),
                                               "-P" + root_rel.string(), "-T" + substvars};
  if (auto problem = run_outside_tool(gencontrol, {.directory = work, .output = {}});
      !problem.empty())
    return fail(problem);
  // Sorted so md5sums lists files in the same order on every run. "--" stops a name starting with
  // '-' from being read as an option, and running md5sum in root keeps the scratch prefix out of
  // the listed paths.
  std::ranges::sort(package_files);
  std::vector<std::string> md5sum = {"md5sum", "--"};
  for (const auto& file : package_files) md5sum.push_back(file.string());
  if (auto problem =
          run_outside_tool(md5sum, {.directory = root, .output = root / "DEBIAN/md5sums"});
      !problem.empty())
    return fail(problem);
  // DEBIAN/control and DEBIAN/md5sums were created after the first pass, so the control area gets
  // its modes set again.
  if (auto problem = normalise_modes(root / "DEBIAN"); !problem.empty()) return fail(problem);

  fs::create_directories(*out_dir, error);
  if (error) return fail(out_dir->string() + ": " + error.message());
  // The name is package, Debian version and architecture joined by '_', with ".deb" added.
  const auto deb = fs::absolute(*out_dir, error).lexically_normal() /
                   (std::string(kPackage) + "_" + *version + "_" + *architecture + ".deb");
  // The package's file times are the release's, so the same bundle gives the same package.
  const std::string epoch = std::to_string(static_cast<long long>(*released));
  ::setenv("SOURCE_DATE_EPOCH", epoch.c_str(), 0);
  // --root-owner-group gives root ownership to every entry, whoever builds the package. The setenv
  // call above passes 0, so a SOURCE_DATE_EPOCH already set in the environment wins over the
  // release time.
  const std::vector<std::string> build = {"dpkg-deb", "--root-owner-group", "--build",
                                          root.string(), deb.string()};
  // dpkg-deb's own message goes to /dev/null, and only the package's path is printed, for whoever
  // called the tool.
  if (auto problem = run_outside_tool(build, {.directory = {}, .output = "/dev/null"});
      !problem.empty())
    return fail(problem);
  std::printf("%s\n", deb.c_str());
  return 0;
}

// Runs during static initialisation; main finds this command under "deb" in the table that
// register_command fills.
const bool registered = register_command("deb", kUsage, run_deb);

}  // namespace
}  // namespace plomira::release_tool
