#include "update/temp_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

namespace plomira::update {
namespace {

constexpr std::string_view name_characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int random_name_length = 6;
// Enough tries that a full directory is the only way to run out of them.
constexpr int max_attempts = 1000;

std::string random_suffix(std::mt19937_64& generator) {
  std::uniform_int_distribution<std::size_t> pick(0, name_characters.size() - 1);
  std::string suffix;
  for (int i = 0; i < random_name_length; ++i) suffix += name_characters[pick(generator)];
  return suffix;
}

}  // namespace

std::filesystem::path temporary_files_directory() {
  std::filesystem::path dir = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0')
    dir = tmpdir;
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(dir, ignored);
  return absolute.empty() ? dir : absolute;
}

UpdateResult<TempDir> TempDir::create(std::string_view prefix) {
  const auto parent = temporary_files_directory();
  std::mt19937_64 generator{std::random_device{}()};
  std::filesystem::path candidate;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    candidate = parent / (std::string(prefix) + random_suffix(generator));
    if (::mkdir(candidate.c_str(), 0700) == 0) return TempDir(candidate);
    if (errno != EEXIST) break;
  }
  const int error = errno;
  std::ostringstream text;
  text << std::strerror(error) << " at path " << std::quoted(candidate.string());
  return update_error(UpdateError::Kind::io, text.str());
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (error) {
    // An unpacked bundle may hold read-only directories, which keep their entries from being
    // removed: open them up for their owner, then try once more.
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  path_.clear();
}

}  // namespace plomira::update
