// The administrator's installer reads its request from a stream the user's program writes: any
// bytes must be refused or read within the bounds the header states, never past them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "update/install_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t max_archive = 1 << 16;
  const int fd = ::memfd_create("request", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::lseek(fd, 0, SEEK_SET);
  const auto request = plomira::update::read_install_request(fd, max_archive);
  ::close(fd);
  if (request) {
    // Everything read was in the stream, and the bounds held.
    if (request->archive.size() > max_archive ||
        request->signature.size() > plomira::update::kMaxSignatureTextSize ||
        request->archive.size() + request->signature.size() >= size)
      std::abort();
  }
  return 0;
}
