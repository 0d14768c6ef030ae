/*
 * Tests installing a downloaded release over an installed bundle: unpacking it, checking it
 * against the offered version, swapping it in and cleaning up. The path is tested both for a user
 * who may write the bundle's folder and, through the administrator path, for nobody. InstallTest's
 * SetUp builds an old bundle and a new release archive in a scratch directory. Each test then sets
 * TMPDIR, calls install_update or a single swap step, and compares snapshots and directory
 * listings taken before and after. For the unprivileged tests, install_as_nobody forks a child
 * that drops to nobody and sends its privileged command over a pipe. The root parent answers as
 * the test's Administrator value says, running install_as_administrator for real when asked.
 */
#include "update/install.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "install_fixture.hpp"
#include "minisign_fixture.hpp"
#include "update/download.hpp"
#include "update/install_request.hpp"
#include "update/installer_protocol.hpp"
#include "update/privileged_install.hpp"
#include "update/swap.hpp"
#include "update/temp_dir.hpp"

namespace plomira::update {
namespace {

using namespace testing;

// The user and group the unprivileged child switches to, and the owner given to directories that
// must belong to someone else.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
// The group the unprivileged tests give the installed bundle; the check for " 0:4321 " in each
// snapshot entry then shows that ownership survives the swap.
constexpr uid_t old_owner = 4321;
// The name and version the feed offers; the release's Info.plist states the same two values, so it
// matches.
const ExpectedBundle kOffered{.executable_name = "plomira-planner", .version = "0.1.5"};

// An administrator prompt that must never appear.
class NoAdministrator final : public ports::PrivilegedRunner {
 public:
  // Reaching this fails the test, and the refusal it returns ends the installation.
  std::expected<void, ports::PrivilegedFailure> run_as_administrator(
      const ports::PrivilegedCommand&) override {
    ADD_FAILURE() << "the privileged path was taken";
    return std::unexpected(
        ports::PrivilegedFailure{ports::PrivilegedFailure::Reason::refused, "not expected"});
  }
};

// Whether the shared-memory tmpfs lies on another file system than `here`.
bool shm_is_another_file_system(const fs::path& here) {
  // Compares device numbers; if either stat fails, the answer is false.
  struct stat here_info {
  }, shm_info{};
  return ::stat("/dev/shm", &shm_info) == 0 && ::stat(here.c_str(), &here_info) == 0 &&
         shm_info.st_dev != here_info.st_dev;
}

// Times the entry itself through lstat; a path that cannot be read leaves the zeroed struct, so it
// reads as 0.
std::time_t mtime_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mtim.tv_sec;
}

// An installed bundle with an old modification time, a new release made with GNU tar under
// another top directory name, and a TMPDIR of the test's own to see what is left behind.
class InstallTest : public ::testing::Test {
 protected:
  // The old bundle is dated 2000-01-01, so a modification time of at least the test's start shows
  // that the bundle was replaced.
  void SetUp() override {
    bundle_ = scratch_ / "Applications/Plomira.app";
    write_file(bundle_ / "Contents/MacOS/plomira-planner", "old version");
    write_file(bundle_ / "Contents/Info.plist", "old plist");
    ASSERT_EQ(run({"touch", "-d", "2000-01-01", bundle_.string()}), 0);
    // The archive's top directory has a different name, so the installation must keep the bundle's
    // own name rather than take the archive's.
    const auto release = scratch_ / "release/Other Name.app";
    write_file(release / "Contents/Info.plist", info_plist("plomira-planner", "0.1.5"));
    write_file(release / "Contents/MacOS/plomira-planner", "new version");
    fs::permissions(release / "Contents/MacOS/plomira-planner", fs::perms(0755));
    // The administrator's installer takes only a release that carries the installer too.
    write_file(release / "Contents/MacOS/plomira-installer", "new installer");
    fs::permissions(release / "Contents/MacOS/plomira-installer", fs::perms(0755));
    write_file(release / "Contents/Resources/new-only", "new file");
    // Read-only once unpacked, yet its contents must still get in (and out again on failure).
    write_file(release / "Contents/Sealed/inside", "sealed");
    // 0555 makes the directory read-only once unpacked, so moving or removing what is inside needs
    // its permissions handled.
    fs::permissions(release / "Contents/Sealed", fs::perms(0555));
    archive_ = tar_gz_of(release, scratch_ / "release.tar.gz");
    fs::create_directory(tmp_);
  }

  ScratchDir scratch_;
  fs::path bundle_;
  // Declared after scratch_, so scratch_ is already constructed when this initializer runs.
  fs::path tmp_ = scratch_ / "tmp";
  std::vector<std::byte> archive_;
};

TEST_F(InstallTest, ReplacesTheBundleUnderItsOwnNameAndLeavesNoTemporaryDirectory) {
  ScopedTmpdir tmpdir(tmp_);
  NoAdministrator administrator;
  const auto started = std::time(nullptr);

  // The test user may write the folder, so the administrator must never be asked.
  auto installed = install_update(archive_, bundle_, kOffered, administrator);

  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "new version");
  EXPECT_EQ(read_file(bundle_ / "Contents/Resources/new-only"), "new file");
  EXPECT_EQ(read_file(bundle_ / "Contents/Info.plist"), info_plist("plomira-planner", "0.1.5"));
  // Nothing but the bundle is left beside it: no temporary directories and no backup.
  EXPECT_EQ(entries_of(bundle_.parent_path()), std::vector<std::string>{"Plomira.app"});
  // The bundle directory is new, so its time is not older than the test.
  EXPECT_GE(mtime_of(bundle_), started);
  EXPECT_TRUE(entries_of(tmp_).empty());
}

TEST_F(InstallTest, FailuresLeaveTheBundleUnchangedAndNoTemporaryDirectory) {
  auto corrupt = archive_;
  // Ten bytes of the gzip stream are inverted, which the decompressor then rejects.
  for (std::size_t i = 10; i < 20; ++i) corrupt[i] ^= std::byte{0xff};
  struct Case {
    const char* name;
    std::vector<std::byte> archive;
    fs::path tmpdir;
    std::string text_start;
  };
  // Signed, well-formed archives that are no startable bundle of the offered version.
  const auto empty_release = scratch_ / "empty/Plomira.app";
  // A bundle directory with nothing in it, so it has no Contents.
  fs::create_directories(empty_release);
  const auto older_release = scratch_ / "older/Plomira.app";
  // A well-formed release that states 0.1.3 while the feed offers 0.1.5.
  write_file(older_release / "Contents/Info.plist", info_plist("plomira-planner", "0.1.3"));
  write_file(older_release / "Contents/MacOS/plomira-planner", "older version");
  fs::permissions(older_release / "Contents/MacOS/plomira-planner", fs::perms(0755));
  const std::vector<Case> cases = {
      {"corrupt gzip stream", corrupt, tmp_, "gzip decompression failed"},
      {"empty bundle", tar_gz_of(empty_release, scratch_ / "empty.tar.gz"), tmp_,
       "the update's bundle has no Contents directory"},
      {"older version offered as newer", tar_gz_of(older_release, scratch_ / "older.tar.gz"), tmp_,
       "the update's bundle states version 0.1.3, the feed offered 0.1.5"},
      {"TMPDIR missing", archive_, tmp_ / "missing", "No such file or directory at path \""},
  };
  // For each case the bundle must match its earlier snapshot exactly, and TMPDIR must list what it
  // listed before.
  for (const auto& [name, archive, tmpdir, text_start] : cases) {
    SCOPED_TRACE(name);
    const auto before = snapshot(bundle_);
    // For the missing TMPDIR this list is empty, because entries_of stops at the first error.
    const auto tmp_before = entries_of(tmpdir);
    ScopedTmpdir scoped(tmpdir);
    NoAdministrator administrator;

    auto installed = install_update(archive, bundle_, kOffered, administrator);

    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().text.starts_with(text_start)) << installed.error().text;
    EXPECT_EQ(snapshot(bundle_), before);
    EXPECT_EQ(entries_of(tmpdir), tmp_before);
    EXPECT_EQ(entries_of(bundle_.parent_path()), std::vector<std::string>{"Plomira.app"});
  }
}

// A tmpfs /tmp is common: renames cannot cross into it, so the temporary directories go beside the
// bundle instead, and nothing of them stays there.
TEST_F(InstallTest, TmpdirOnAnotherFileSystemStillInstallsByRenames) {
  // The test only means something if renames from TMPDIR into the bundle's folder would cross file
  // systems.
  ASSERT_TRUE(shm_is_another_file_system(tmp_)) << "/dev/shm should be a tmpfs here";
  ScratchDir shm("/dev/shm");
  const fs::path other = shm.path();
  ScopedTmpdir tmpdir(other);
  const auto other_before = entries_of(other);
  NoAdministrator administrator;

  auto installed = install_update(archive_, bundle_, kOffered, administrator);

  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "new version");
  // Even the contents of the read-only directory arrive.
  EXPECT_EQ(read_file(bundle_ / "Contents/Sealed/inside"), "sealed");
  EXPECT_EQ(entries_of(bundle_.parent_path()), std::vector<std::string>{"Plomira.app"});
  // Nothing stays in the other file system's TMPDIR.
  EXPECT_EQ(entries_of(other), other_before);
}

// What a killed installation leaves (in TMPDIR and beside the bundle) goes with the next one;
// what is not its own stays: other names, other users' directories, links, and the directories of
// an installation that is still running.
TEST_F(InstallTest, NextInstallationRemovesLeftoversOfAnInterruptedOne) {
  // Running as root lets the test chown a directory to nobody.
  ASSERT_EQ(::geteuid(), 0u) << "another user's directory is made with chown";
  const fs::path folder = bundle_.parent_path();
  // Leftovers are the two prefixes followed by six letters or digits, in TMPDIR plainly and beside
  // the bundle with a leading dot. Each has a read-only Contents and mode 0700, so removing them
  // means handling permissions first.
  const std::vector<fs::path> leftovers = {
      tmp_ / "plomira_current_appAb3xY9", tmp_ / "plomira_updated_app000000",
      folder / ".plomira_current_appQQQQQQ", folder / ".plomira_updated_appz1z1z1"};
  for (const auto& dir : leftovers) {
    write_file(dir / "current_app/Contents/MacOS/plomira-planner", "half");
    fs::permissions(dir / "current_app/Contents", fs::perms(0555));
    fs::permissions(dir, fs::perms(0700));
  }
  // Each of these misses the leftover pattern in one way: no suffix, 5 or 7 characters, a suffix
  // that is not letters or digits, a dot in TMPDIR, no dot beside the bundle, or another prefix.
  // The NOBODY entry matches the pattern but belongs to another user.
  const std::vector<fs::path> kept = {
      tmp_ / "plomira_current_app",        tmp_ / "plomira_current_appABCDE",
      tmp_ / "plomira_current_appABCDEFG", tmp_ / "plomira_current_app-_-_-_",
      tmp_ / ".plomira_current_appABCDEF", folder / "plomira_updated_appABCDEF",
      tmp_ / "other_updated_appABCDEF",    tmp_ / "plomira_updated_appNOBODY"};
  for (const auto& dir : kept) fs::create_directory(dir);
  // Owned by nobody, so it belongs to another user and must stay.
  ASSERT_EQ(::chown((tmp_ / "plomira_updated_appNOBODY").c_str(), nobody, nogroup), 0);
  fs::create_directory(scratch_ / "target");
  // A link whose name matches the pattern; it must stay, and so must the directory it points to.
  fs::create_directory_symlink(scratch_ / "target", tmp_ / "plomira_updated_appLINKED");
  ScopedTmpdir tmpdir(tmp_);
  // A directory held by a TempDir that is still open stands for an installation that is still
  // running; it must survive.
  auto running = TempDir::create(TempPlace{tmp_, false}, "plomira_updated_app");
  ASSERT_TRUE(running);
  NoAdministrator administrator;

  auto installed = install_update(archive_, bundle_, kOffered, administrator);

  ASSERT_TRUE(installed) << installed.error().text;
  for (const auto& dir : leftovers) EXPECT_FALSE(fs::exists(dir)) << dir;
  for (const auto& dir : kept) EXPECT_TRUE(fs::is_directory(dir)) << dir;
  EXPECT_TRUE(fs::is_symlink(tmp_ / "plomira_updated_appLINKED"));
  EXPECT_TRUE(fs::exists(scratch_ / "target"));
  EXPECT_TRUE(fs::is_directory(running->path()));
  auto beside = entries_of(folder);
  std::ranges::sort(beside);
  // Only the bundle and the one undotted name remain beside it.
  EXPECT_EQ(beside, (std::vector<std::string>{"Plomira.app", "plomira_updated_appABCDEF"}));
}

TEST_F(InstallTest, LeftoversStayWhileNothingIsAtTheBundlePath) {
  // A backup that was kept because the bundle could not be put back is the only copy.
  const auto backup = tmp_ / "plomira_current_appKEEPME";
  write_file(backup / "current_app/Contents/MacOS/plomira-planner", "old version");
  // With nothing at the bundle path, the backup is the only copy of the old bundle, so the
  // installation must fail and leave it alone.
  fs::remove_all(bundle_);
  ScopedTmpdir tmpdir(tmp_);
  NoAdministrator administrator;

  EXPECT_FALSE(install_update(archive_, bundle_, kOffered, administrator));

  EXPECT_EQ(read_file(backup / "current_app/Contents/MacOS/plomira-planner"), "old version");
}

// Where the file system cannot exchange two names, the swap is two renames; it ends with the new
// bundle in place and the old one aside, or, when the new one cannot go in, the old one back.
TEST_F(InstallTest, SwapByRenamesMovesTheOldBundleAsideAndTheNewOneIn) {
  const auto unpacked = tmp_ / "unpacked";
  write_file(unpacked / "Contents/MacOS/plomira-planner", "new version");
  const auto before = snapshot(bundle_);

  // The paths are the bundle, where the old one goes aside, and the unpacked new one: afterwards
  // the old bundle sits aside unchanged, the new one is in place, and the unpacked path is empty.
  auto swapped = swap_by_renames({bundle_, tmp_ / "current_app", unpacked});

  ASSERT_TRUE(swapped) << swapped.error().text;
  EXPECT_EQ(*swapped, SwapOutcome::swapped);
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "new version");
  EXPECT_EQ(snapshot(tmp_ / "current_app"), before);
  EXPECT_FALSE(fs::exists(unpacked));
}

TEST_F(InstallTest, ExchangeLeavesTheOldBundleWhereTheNewOneWas) {
  const auto unpacked = tmp_ / "unpacked";
  write_file(unpacked / "Contents/MacOS/plomira-planner", "new version");
  const auto before = snapshot(bundle_);

  // An exchange trades the two names, so the old bundle ends up at the unpacked path rather than
  // aside.
  auto swapped = swap_bundles({bundle_, tmp_ / "current_app", unpacked});

  ASSERT_TRUE(swapped) << swapped.error().text;
  EXPECT_EQ(*swapped, SwapOutcome::swapped);
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "new version");
  EXPECT_EQ(snapshot(unpacked), before);
}

// The old bundle is already aside and a directory has reappeared at the bundle path, while the new
// bundle's path does not exist.
TEST_F(InstallTest, NewBundleThatCannotBeMovedInPutsTheOldOneBack) {
  const auto aside = tmp_ / "current_app";
  const auto before = snapshot(bundle_);
  ASSERT_EQ(std::rename(bundle_.c_str(), aside.c_str()), 0);
  write_file(bundle_ / "reappeared", "removed before the move");

  // The move fails with ENOENT, and afterwards the bundle path holds the old bundle exactly as it
  // was, without the reappeared directory.
  auto moved = move_new_bundle_in({bundle_, aside, tmp_ / "vanished"});

  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().text, std::strerror(ENOENT));
  EXPECT_EQ(snapshot(bundle_), before);
}

// The unprivileged installation runs as `nobody` in a child process. The parent, still root,
// stands in for pkexec and the installer: it takes the command it is handed, and refuses, or the
// user dismisses the prompt, or it runs the installer's own code (install_as_administrator) on the
// input it was handed, with the public key `runs` or `runs_with_other_key` says.
enum class Administrator { refuses, dismissed, runs, runs_with_other_key };

// A command as the root parent received it over the pipe.
struct HandedCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string input;
};

// Everything one unprivileged run produced.
struct UnprivilegedRun {
  std::vector<HandedCommand> commands;
  std::string outcome;  // "OK" or the error's text
  // Set only when the outcome is an error, decoded from its leading character.
  std::optional<UpdateError::Kind> kind;
  std::string output;  // what the installing process wrote on its standard output and error
};

using Reason = ports::PrivilegedFailure::Reason;

// Keeps writing after short writes; an error or a zero-byte write gives false.
bool write_all(int fd, const void* data, std::size_t size) {
  auto bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Keeps reading after short reads; an error, or end of stream before `size` bytes have arrived,
// gives false.
bool read_all(int fd, void* data, std::size_t size) {
  auto bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// An 8-byte length in host byte order, then the bytes; both ends are the same program, so they
// agree on the order.
bool write_text(int fd, const std::string& text) {
  const std::uint64_t size = text.size();
  return write_all(fd, &size, sizeof size) && write_all(fd, text.data(), text.size());
}

// nullopt if the stream ends before the length or before the text it announces.
std::optional<std::string> read_text(int fd) {
  std::uint64_t size = 0;
  if (!read_all(fd, &size, sizeof size)) return std::nullopt;
  std::string text(size, '\0');
  if (!read_all(fd, text.data(), size)) return std::nullopt;
  return text;
}

// Hands the command over the pipe to the root parent and waits for its answer: a reason (0 for
// success) and an exit status.
class PipeAdministrator final : public ports::PrivilegedRunner {
 public:
  PipeAdministrator(int requests, int replies) : requests_(requests), replies_(replies) {}
  std::expected<void, ports::PrivilegedFailure> run_as_administrator(
      const ports::PrivilegedCommand& command) override {
    // The command's input pieces are joined into one string for the pipe.
    std::string input;
    for (auto piece : command.input)
      input.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    bool sent = write_text(requests_, command.program.string()) &&
                write_text(requests_, std::to_string(command.arguments.size()));
    for (const auto& argument : command.arguments) sent = sent && write_text(requests_, argument);
    sent = sent && write_text(requests_, input);
    // The reason travels as 1 plus its enum value, so that 0 can mean success; this default stands
    // for refused with no exit status.
    int reply[2] = {1 + static_cast<int>(Reason::refused), -1};
    // If the pipe breaks in either direction, the run counts as refused.
    if (!sent || !read_all(replies_, reply, sizeof reply))
      return std::unexpected(ports::PrivilegedFailure{Reason::refused, "no answer"});
    if (reply[0] == 0) return {};
    // Takes the 1 back off to recover the reason, and passes the exit status along.
    return std::unexpected(
        ports::PrivilegedFailure{static_cast<Reason>(reply[0] - 1), "no", reply[1]});
  }

 private:
  int requests_, replies_;
};

// Returns nullopt once the child has closed its end before starting a new command; a command that
// stops midway throws from value() instead.
std::optional<HandedCommand> receive_command(int fd) {
  HandedCommand command;
  auto program = read_text(fd);
  auto count = read_text(fd);
  if (!program || !count) return std::nullopt;
  command.program = *program;
  // The argument count arrives as decimal text.
  for (int i = 0; i < std::stoi(*count); ++i) command.arguments.push_back(read_text(fd).value());
  command.input = read_text(fd).value();
  return command;
}

// What pkexec and the installer would do with the command: the installer's own code, as root.
std::pair<int, int> run_installer_code(const HandedCommand& command, const std::string& key) {
  // The request is read from a descriptor, as the installer would read its input, so it goes into
  // a memory file that is rewound first.
  const int input = ::memfd_create("request", MFD_CLOEXEC);
  write_all(input, command.input.data(), command.input.size());
  ::lseek(input, 0, SEEK_SET);
  auto request = read_install_request(input, kMaxDownloadSize);
  ::close(input);
  // A request that cannot be read answers as failed, with exit status 99.
  if (!request) return {1 + static_cast<int>(Reason::failed), 99};
  auto installed = install_as_administrator(
      *request, {.installer = command.program,
                 .public_key = key,
                 .offered_version = command.arguments.empty() ? "" : command.arguments[0]});
  if (installed) return {0, 0};
  // The exit status is the one the installer gives for this kind of error.
  return {1 + static_cast<int>(Reason::failed), installer_exit_status(installed.error().kind)};
}

UnprivilegedRun install_as_nobody(std::span<const std::byte> archive, const std::string& signature,
                                  const fs::path& bundle, const fs::path& tmpdir,
                                  Administrator administrator) {
  // requests carries commands from child to parent, replies carries the answers back, and results
  // carries the child's outcome once it is done.
  int requests[2], replies[2], results[2];
  EXPECT_EQ(::pipe(requests), 0);
  EXPECT_EQ(::pipe(replies), 0);
  EXPECT_EQ(::pipe(results), 0);
  ScopedTmpdir scoped(tmpdir);
  // Shared with the child, which sends its standard output and error there, so the parent can
  // check that nothing was printed.
  std::FILE* output = std::tmpfile();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::fileno(output), STDOUT_FILENO);
    ::dup2(::fileno(output), STDERR_FILENO);
    ::close(requests[0]);
    ::close(replies[1]);
    ::close(results[0]);
    // setgroups and setgid need root, so they come before setuid; if any of them fails, the child
    // exits with 3, which the parent's check for 0 catches.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) ::_exit(3);
    PipeAdministrator runner(requests[1], replies[0]);
    // The signature is passed on; without one, the privileged path is never offered.
    auto installed = install_update(archive, bundle, kOffered, runner, signature);
    // A failure's kind travels as one leading character.
    const std::string outcome =
        installed ? "OK"
                  : static_cast<char>('A' + static_cast<int>(installed.error().kind)) +
                        installed.error().text;
    // The child then exits, closing its end of requests, which makes receive_command return
    // nullopt and ends the parent's loop.
    write_all(results[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(requests[1]);
  ::close(replies[0]);
  ::close(results[1]);

  UnprivilegedRun run;
  // Answers each command as the Administrator value says, until the child is done.
  while (auto command = receive_command(requests[0])) {
    run.commands.push_back(*command);
    // Refusal is the answer unless a case below overrides it.
    std::pair<int, int> reply{1 + static_cast<int>(Reason::refused), -1};
    if (administrator == Administrator::dismissed)
      reply.first = 1 + static_cast<int>(Reason::dismissed);
    if (administrator == Administrator::runs)
      reply = run_installer_code(*command, test::public_key_text("minisign"));
    if (administrator == Administrator::runs_with_other_key)
      reply = run_installer_code(*command, test::public_key_text("other"));
    const int answer[2] = {reply.first, reply.second};
    write_all(replies[1], answer, sizeof answer);
  }
  // The child must exit with 0; 3 means it could not drop its privileges.
  EXPECT_EQ(base::wait_for_exit(child), 0);
  char buffer[4096];
  ssize_t got = 0;
  // The child has exited, so this read ends at end of stream once the whole outcome is in.
  while ((got = ::read(results[0], buffer, sizeof buffer)) > 0)
    run.outcome.append(buffer, static_cast<std::size_t>(got));
  ::close(requests[0]);
  ::close(replies[1]);
  ::close(results[0]);
  std::rewind(output);
  while ((got = static_cast<ssize_t>(std::fread(buffer, 1, sizeof buffer, output))) > 0)
    run.output.append(buffer, static_cast<std::size_t>(got));
  std::fclose(output);
  // A child that wrote nothing leaves the outcome empty and the kind unset.
  if (run.outcome != "OK" && !run.outcome.empty()) {
    // Undoes the 'A' plus kind encoding the child used.
    run.kind = static_cast<UpdateError::Kind>(run.outcome[0] - 'A');
    run.outcome.erase(0, 1);
  }
  return run;
}

// The bundle lies in a folder only root may write to; it is root's, with a group of its own, and
// holds the administrator's installer. `nobody` has a TMPDIR of its own. Folder names carry every
// character a shell could misread.
class UnprivilegedInstallTest : public InstallTest,
                                public ::testing::WithParamInterface<const char*> {
 protected:
  // The bundle moves into a folder named by the test parameter and states 0.1.4. It gets a
  // root-owned installer, and the whole tree is chown'ed to 0:4321. nobody gets a TMPDIR whose
  // name also carries the parameter. The archive is signed with the prehashed minisign mode.
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "these tests stand in for the administrator and must run as root";
    InstallTest::SetUp();
    const auto folder = scratch_ / GetParam();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    bundle_in_folder_ = folder / "Plomira.app";
    fs::rename(bundle_, bundle_in_folder_);
    write_file(bundle_in_folder_ / "Contents/Info.plist", info_plist("plomira-planner", "0.1.4"));
    installer_ = bundle_in_folder_ / "Contents/MacOS/plomira-installer";
    write_file(installer_, "the installer");
    fs::permissions(installer_, fs::perms(0755));
    // The group 4321 lets the later snapshot check show that the swap kept the old owner and
    // group.
    ASSERT_EQ(run({"chown", "-R", "0:" + std::to_string(old_owner), bundle_in_folder_.string()}),
              0);
    user_tmp_ = scratch_ / (std::string("tmp of ") + GetParam());
    fs::create_directories(user_tmp_);
    ASSERT_EQ(::chown(user_tmp_.c_str(), nobody, nogroup), 0);
    const std::vector<std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(archive_.data()),
        reinterpret_cast<const std::uint8_t*>(archive_.data()) + archive_.size());
    // The signature is kept in base64 and goes into the installer's request as it is.
    signature_ = test::base64_of(test::minisign_signature(bytes, test::SignMode::prehashed));
  }

  fs::path bundle_in_folder_, installer_, user_tmp_;
  std::string signature_;
};

TEST_P(UnprivilegedInstallTest, AdministratorsInstallerPutsTheReleaseInPlaceWithTheOldOwner) {
  const auto started = std::time(nullptr);
  auto run =
      install_as_nobody(archive_, signature_, bundle_in_folder_, user_tmp_, Administrator::runs);

  EXPECT_EQ(run.outcome, "OK");
  ASSERT_EQ(run.commands.size(), 1u);
  EXPECT_EQ(run.commands[0].program, installer_.string());
  // The only argument is the offered version.
  EXPECT_EQ(run.commands[0].arguments, std::vector<std::string>{"0.1.5"});
  // The installer's input is the request header, then the signature, then the archive bytes.
  EXPECT_EQ(run.commands[0].input,
            install_request_header(signature_.size(), archive_.size()) + signature_ +
                std::string(reinterpret_cast<const char*>(archive_.data()), archive_.size()));
  EXPECT_EQ(read_file(bundle_in_folder_ / "Contents/MacOS/plomira-planner"), "new version");
  EXPECT_EQ(read_file(bundle_in_folder_ / "Contents/Info.plist"),
            info_plist("plomira-planner", "0.1.5"));
  // Every entry of the new bundle carries the old owner and group.
  for (const auto& [path, description] : snapshot(bundle_in_folder_))
    EXPECT_NE(description.find(" 0:4321 "), std::string::npos) << path << ": " << description;
  EXPECT_GE(mtime_of(bundle_in_folder_), started);
  EXPECT_EQ(entries_of(bundle_in_folder_.parent_path()), std::vector<std::string>{"Plomira.app"});
  // Nothing is unpacked as the user: the administrator's installer unpacks its own copy.
  EXPECT_TRUE(entries_of(user_tmp_).empty());
  EXPECT_EQ(run.output, "");
  // Whatever the folder name says, nothing ran but the installer.
  EXPECT_FALSE(fs::exists(scratch_ / "PWNED"));
  EXPECT_FALSE(fs::exists(scratch_ / "PWNED2"));
}

// Each case hands over exactly one command; the outcome text is the same, only the kind differs,
// and nothing in the bundle's folder changes.
TEST_P(UnprivilegedInstallTest, RefusalDismissalOrInstallerFailureLeavesTheBundleByteForByte) {
  // The user reads the same text whatever happened; the kind tells why.
  const struct {
    const char* name;
    Administrator administrator;
    UpdateError::Kind kind;
  } cases[] = {
      {"refused", Administrator::refuses, UpdateError::Kind::permission_denied},
      {"dismissed", Administrator::dismissed, UpdateError::Kind::cancelled},
      {"the installer's key differs", Administrator::runs_with_other_key,
       UpdateError::Kind::signature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot(bundle_in_folder_.parent_path());

    auto run =
        install_as_nobody(archive_, signature_, bundle_in_folder_, user_tmp_, c.administrator);

    EXPECT_EQ(run.outcome, "Failed to move the new app into place");
    EXPECT_EQ(run.kind, c.kind);
    EXPECT_EQ(run.commands.size(), 1u);
    EXPECT_EQ(snapshot(bundle_in_folder_.parent_path()), before);
    EXPECT_TRUE(entries_of(user_tmp_).empty());
    EXPECT_EQ(run.output, "");
  }
}

// Root runs only an installer that nobody but root can have changed, and only with a signature to
// verify: otherwise the prompt never appears.
TEST_P(UnprivilegedInstallTest, NoTrustworthyInstallerOrNoSignatureAsksNobody) {
  const auto macos = bundle_in_folder_ / "Contents/MacOS";
  // Each case breaks one condition and restores it afterwards, so the next case starts from
  // SetUp's state.
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> undo;
    bool signed_release;
  } cases[] = {
      {"no installer in the bundle (an older release)",
       [&] { fs::rename(installer_, scratch_ / "kept-installer"); },
       [&] { fs::rename(scratch_ / "kept-installer", installer_); }, true},
      {"the installer is the user's", [&] { ASSERT_EQ(::chown(installer_.c_str(), nobody, 0), 0); },
       [&] { ASSERT_EQ(::chown(installer_.c_str(), 0, old_owner), 0); }, true},
      {"a folder above it is writable by its group",
       [&] { fs::permissions(macos, fs::perms(0775)); },
       [&] { fs::permissions(macos, fs::perms(0755)); }, true},
      {"no signature", [] {}, [] {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const auto before = snapshot(bundle_in_folder_.parent_path());

    auto run = install_as_nobody(archive_, c.signed_release ? signature_ : std::string(),
                                 bundle_in_folder_, user_tmp_, Administrator::runs);

    EXPECT_EQ(run.outcome, "Failed to move the new app into place");
    // Each case fails as a configuration error before any command is handed over.
    EXPECT_EQ(run.kind, UpdateError::Kind::config);
    EXPECT_TRUE(run.commands.empty());
    EXPECT_EQ(snapshot(bundle_in_folder_.parent_path()), before);
    EXPECT_TRUE(entries_of(user_tmp_).empty());
    c.undo();
  }
}

// The second folder name holds quotes, a backslash, a newline, $(...) and backticks; the PWNED
// checks in the first test show that no shell ran any of them.
INSTANTIATE_TEST_SUITE_P(
    Install, UnprivilegedInstallTest,
    ::testing::Values("root only",
                      "it's \"quoted\" back\\slash new\nline $(touch PWNED) `touch PWNED2`"),
    [](const auto& info) {
      // The parameters themselves are not valid test names, so each instance gets a fixed one.
      return info.index == 0 ? "plain_folder" : "folder_with_shell_characters";
    });

TEST_F(InstallTest, UnprivilegedUserWhoMayWriteTheFolderSwapsWithoutAdministrator) {
  ASSERT_EQ(::geteuid(), 0u);
  // nobody owns the folder and the TMPDIR, so the child can rename the bundle itself.
  ASSERT_EQ(run({"chown", "-R", "nobody:nogroup", bundle_.parent_path().string(), tmp_.string()}),
            0);

  // No signature, and an administrator that would refuse; neither matters, because no command is
  // handed over.
  auto run = install_as_nobody(archive_, "", bundle_, tmp_, Administrator::refuses);

  EXPECT_EQ(run.outcome, "OK");
  EXPECT_TRUE(run.commands.empty());
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "new version");
  EXPECT_EQ(read_file(bundle_ / "Contents/Sealed/inside"), "sealed");
  // The read-only directory keeps its mode after the swap.
  EXPECT_EQ(fs::status(bundle_ / "Contents/Sealed").permissions(), fs::perms(0555));
  EXPECT_TRUE(entries_of(tmp_).empty());
}

}  // namespace
}  // namespace plomira::update
