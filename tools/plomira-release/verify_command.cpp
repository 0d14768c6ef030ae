// plomira-release verify: checks a release archive against its signature exactly as the program
// does after a download, so the maker can test a manifest's signature and a build's public key
// before publishing.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/unique_fd.hpp"
#include "command.hpp"
#include "update/minisign.hpp"

namespace plomira::release_tool {
namespace {

constexpr std::string_view kUsage =
    "FILE (--sig SIGFILE | --sig-base64 TEXT) (--pubkey PUBFILE | --pubkey-base64 TEXT)";

// A file's bytes, read into memory of their own, for a signature over the data itself (a prehashed
// one reads the file in pieces instead). The memory asks for huge pages: an archive of hundreds of
// MiB then costs a few hundred page faults instead of tens of thousands.
class FileBytes {
 public:
  static std::optional<FileBytes> read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    auto file =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read_all(fd, info.st_size) : std::nullopt;
    ::close(fd);
    return file;
  }
  FileBytes(FileBytes&& other) noexcept
      : address_(std::exchange(other.address_, nullptr)),
        capacity_(std::exchange(other.capacity_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  FileBytes& operator=(FileBytes&&) = delete;
  ~FileBytes() {
    if (address_) munmap(address_, capacity_);
  }
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(address_), size_};
  }

  // The `size` bytes of the open file `fd` from where it stands.
  static std::optional<FileBytes> read_all(int fd, off_t size) {
    FileBytes file;
    if (size == 0) return file;
    file.capacity_ = (static_cast<std::size_t>(size) + kHugePage - 1) / kHugePage * kHugePage;
    void* address =
        mmap(nullptr, file.capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) return std::nullopt;
    file.address_ = address;
    madvise(address, file.capacity_, MADV_HUGEPAGE);  // a hint; fine if refused
    auto* out = static_cast<char*>(address);
    while (file.size_ < static_cast<std::size_t>(size)) {
      const ssize_t got = ::read(fd, out + file.size_, static_cast<std::size_t>(size) - file.size_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      file.size_ += static_cast<std::size_t>(got);
    }
    return file;
  }

 private:
  static constexpr std::size_t kHugePage = 2 << 20;

  FileBytes() = default;

  void* address_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The BLAKE2b-512 digest of the rest of the open file `fd`, read in pieces.
std::optional<update::Prehash::Digest> prehash_file(int fd) {
  update::Prehash prehash;
  std::vector<std::uint8_t> piece(256 << 10);
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return prehash.finish();
    prehash.update(std::span(piece).first(static_cast<std::size_t>(got)));
  }
}

int usage_error(std::string_view text) {
  std::fprintf(stderr, "%.*s\nusage: plomira-release verify %.*s\n", static_cast<int>(text.size()),
               text.data(), static_cast<int>(kUsage.size()), kUsage.data());
  return 2;
}

int cannot_read(const std::string& path) {
  std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return 2;
}

// A text given as a file (the minisign tool's output, carried whole in base64 as the manifest and
// the configuration carry it) or directly as that base64 text.
struct TextSource {
  std::optional<std::string> file, base64;
};

std::optional<std::string> resolve(const TextSource& source) {
  if (source.base64) return source.base64;
  const auto file = FileBytes::read(*source.file);
  if (!file) return std::nullopt;
  return base::encode_base64(file->bytes());
}

// The verdict on the open regular file `fd` of `size` bytes, or nothing when it cannot be read.
std::optional<update::UpdateResult<void>> verify_file(int fd, off_t size,
                                                      std::string_view signature_text,
                                                      std::string_view public_key_text) {
  auto prepared = update::PreparedSignature::prepare(signature_text, public_key_text);
  if (!prepared) return update::UpdateResult<void>(std::unexpected(std::move(prepared.error())));
  if (prepared->prehashed()) {
    // Only the digest is signed: the file passes through a small buffer.
    const auto digest = prehash_file(fd);
    if (!digest) return std::nullopt;
    return prepared->verify_digest(*digest);
  }
  const auto data = FileBytes::read_all(fd, size);
  if (!data) return std::nullopt;
  return prepared->verify_data(data->bytes());
}

int run_verify(std::span<const std::string_view> args) {
  std::optional<std::string> file;
  TextSource signature, public_key;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--sig" && has_value) {
      signature.file = args[++i];
    } else if (arg == "--sig-base64" && has_value) {
      signature.base64 = args[++i];
    } else if (arg == "--pubkey" && has_value) {
      public_key.file = args[++i];
    } else if (arg == "--pubkey-base64" && has_value) {
      public_key.base64 = args[++i];
    } else if (!arg.starts_with("--") && !file) {
      file = arg;
    } else {
      return usage_error("unexpected argument: " + std::string(arg));
    }
  }
  if (!file) return usage_error("no FILE given");
  if (signature.file.has_value() == signature.base64.has_value()) {
    return usage_error("give one of --sig and --sig-base64");
  }
  if (public_key.file.has_value() == public_key.base64.has_value()) {
    return usage_error("give one of --pubkey and --pubkey-base64");
  }

  const auto signature_text = resolve(signature);
  if (!signature_text) return cannot_read(*signature.file);
  const auto public_key_text = resolve(public_key);
  if (!public_key_text) return cannot_read(*public_key.file);
  const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read(*file);
  const base::UniqueFd data_file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return cannot_read(*file);

  const auto verified = verify_file(fd, info.st_size, *signature_text, *public_key_text);
  if (!verified) return cannot_read(*file);
  if (!*verified) {
    std::printf("%s\n", verified->error().text.c_str());
    return 1;
  }
  std::printf("OK\n");
  return 0;
}

const bool registered = register_command("verify", kUsage, run_verify);

}  // namespace
}  // namespace plomira::release_tool
