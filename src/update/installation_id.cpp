#include "update/installation_id.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/unique_fd.hpp"
#include "ports/user_folders.hpp"

namespace plomira::update {
namespace {

constexpr std::size_t kDigits = 32;
constexpr std::size_t kFileSize = kDigits + 1;  // and the newline

// The identifier the file holds, or nothing when it cannot be read or is not exactly the digits
// and a newline. Only a regular file is read, and no more than one byte past the expected size.
std::optional<std::string> read_id(const std::filesystem::path& file) {
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  char text[kFileSize + 1];
  std::size_t have = 0;
  while (have < sizeof text) {
    const ssize_t got = ::read(fd.get(), text + have, sizeof text - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  const std::string_view digits(text, kDigits);
  if (have != kFileSize || text[kDigits] != '\n' || !is_installation_id(digits)) {
    return std::nullopt;
  }
  return std::string(digits);
}

// Makes `folder` and the missing folders above it, 0700 as the base-directory rules ask.
bool make_folders(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !make_folders(folder.parent_path())) {
    return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes `id` to `file` whole or not at all: a temporary file beside it (0600, as mkstemp makes
// it), flushed to disk, then renamed over whatever was there.
bool store_id(const std::filesystem::path& file, const std::string& id) {
  if (!make_folders(file.parent_path())) return false;
  std::string temporary = file.string() + ".XXXXXX";
  base::UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd) return false;
  const bool written =
      ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), id + "\n") && ::fsync(fd.get()) == 0;
  fd.reset();
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> installation_id_file(const std::string& identifier) {
  auto folder = ports::app_state_folder(identifier);
  if (!folder) return std::nullopt;
  return std::filesystem::path(*folder) / "rollout-id";
}

bool is_installation_id(std::string_view text) {
  if (text.size() != kDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string new_installation_id() {
  // Readies the system's random source once; later calls return at once. Without any random
  // source randombytes_buf ends the process rather than hand out guessable bytes.
  [[maybe_unused]] const int ready = sodium_init();
  unsigned char bytes[kDigits / 2];
  randombytes_buf(bytes, sizeof bytes);
  char hex[kDigits + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string(hex, kDigits);
}

std::string installation_id(const std::optional<std::filesystem::path>& file) {
  if (file) {
    if (auto kept = read_id(*file)) return std::move(*kept);
  }
  std::string id = new_installation_id();
  if (file) store_id(*file, id);  // when it cannot be kept, it serves this run alone
  return id;
}

}  // namespace plomira::update
