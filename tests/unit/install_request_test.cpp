#include "update/install_request.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace plomira::update {
namespace {

// A stream holding exactly `bytes`, read from its start.
class Stream {
 public:
  explicit Stream(const std::string& bytes) : fd_(::memfd_create("request", MFD_CLOEXEC)) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~Stream() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string text_of(const std::vector<std::byte>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(InstallRequest, WhatTheProgramWritesTheInstallerReadsBack) {
  const std::string signature = "c2lnbmF0dXJl", archive("\x1f\x8b\0\n rest\n", 10);
  Stream stream(install_request_header(signature.size(), archive.size()) + signature + archive);
  auto request = read_install_request(stream.fd(), 1000);
  ASSERT_TRUE(request) << request.error().text;
  EXPECT_EQ(request->signature, signature);
  EXPECT_EQ(text_of(request->archive), archive);
  EXPECT_EQ(install_request_header(12, 10), "plomira-install 1 12 10\n");
}

TEST(InstallRequest, RefusesEveryOtherStream) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty", "", "ends early"},
      {"no line break", "plomira-install 1 3 4", "ends early"},
      {"another header", "plomira-install 2 3 4\nabcdefg", "unknown header"},
      {"one length", "plomira-install 1 3\nabc", "holds one length"},
      {"a sign", "plomira-install 1 +3 4\nabcdefg", "no decimal count"},
      {"a leading zero", "plomira-install 1 03 4\nabcdefg", "no decimal count"},
      {"a third length", "plomira-install 1 3 4 5\nabcdefg", "no decimal count"},
      {"a length past 64 bits", "plomira-install 1 3 18446744073709551616\nabc", "no decimal"},
      {"a header without end", "plomira-install 1 " + std::string(100, '1'), "too long"},
      // The longest header two 20-digit counts make is 59 bytes and its line break; one more is
      // too long, whatever follows.
      {"a header of 60 bytes", "plomira-install 1 1 " + std::string(40, '1') + "\n", "too long"},
      {"a header of 59 bytes", "plomira-install 1 1 " + std::string(39, '1') + "\n",
       "no decimal count"},
      {"signature over its bound", "plomira-install 1 65537 0\n", "signature is too long"},
      {"archive over the limit", "plomira-install 1 0 1001\n", "archive is too large"},
      {"signature ends early", "plomira-install 1 3 0\nab", "signature ends early"},
      {"archive ends early", "plomira-install 1 3 4\nabcdef", "archive ends early"},
      {"more after the archive", "plomira-install 1 3 4\nabcdefgh", "more follows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stream stream(c.bytes);
    auto request = read_install_request(stream.fd(), 1000);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().kind, UpdateError::Kind::archive);
    EXPECT_NE(request.error().text.find(c.text), std::string::npos) << request.error().text;
  }
}

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return -1;
}

// A header that claims 1 GiB and a stream that ends after 1 MiB: the reader holds what came, not
// what was claimed. The peak of resident memory is reset first, then read after the refusal.
TEST(InstallRequest, ALyingLengthCostsOnlyWhatArrives) {
  constexpr std::uint64_t claimed = std::uint64_t{1} << 30;
  Stream stream(install_request_header(0, claimed) + std::string(1 << 20, 'x'));
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
  const long before = status_kib("VmRSS:");
  auto request = read_install_request(stream.fd(), claimed);
  const long peak = status_kib("VmHWM:");
  ASSERT_FALSE(request);
  EXPECT_NE(request.error().text.find("archive ends early"), std::string::npos);
  ASSERT_GT(before, 0);
  RecordProperty("peak_growth_kib", std::to_string(peak - before));  // the figure, in the log
  EXPECT_LT(peak - before, 64 * 1024) << "KiB held for a 1 MiB stream";
}

}  // namespace
}  // namespace plomira::update
