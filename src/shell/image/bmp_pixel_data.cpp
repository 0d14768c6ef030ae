#include "shell/image/bmp_pixel_data.hpp"

#include <cstddef>
#include <cstdlib>

namespace plomira::shell {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;  // the oldest header: 16-bit width and height
constexpr std::size_t kInfoHeaderBytes = 40;  // every later header starts like this one

// Compression methods.
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

std::uint32_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return u16_at(b, at) | u16_at(b, at + 2) << 16;
}

}  // namespace

bool bmp_pixel_data_complete(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeaderBytes + 4) return false;
  const std::size_t data_at = u32_at(bytes, 10);
  const std::size_t header = u32_at(bytes, kFileHeaderBytes);
  std::uint64_t width = 0, height = 0, bits = 0;
  std::uint32_t compression = kUncompressed;
  std::uint64_t declared_size = 0;
  if (header == kCoreHeaderBytes) {
    if (bytes.size() < kFileHeaderBytes + kCoreHeaderBytes) return false;
    width = u16_at(bytes, 18);
    height = u16_at(bytes, 20);
    bits = u16_at(bytes, 24);
  } else {
    if (header < kInfoHeaderBytes && header != 16 && header != 64) return false;
    // A short OS/2 header (16 bytes) stops after the bit count; the rest is then zero.
    const std::size_t read = header < kInfoHeaderBytes ? 16 : kInfoHeaderBytes;
    if (bytes.size() < kFileHeaderBytes + read) return false;
    width = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(u32_at(bytes, 18))));
    height = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(u32_at(bytes, 22))));
    bits = u16_at(bytes, 28);
    if (read == kInfoHeaderBytes) {
      compression = u32_at(bytes, 30);
      declared_size = u32_at(bytes, 34);
    }
  }
  if (data_at > bytes.size()) return false;
  const std::uint64_t available = bytes.size() - data_at;
  if (compression == kRle8 || compression == kRle4) {
    // Runs may draw far more than their bytes; the size the header gives must be there.
    return available > 0 && declared_size <= available;
  }
  if (compression != kUncompressed && compression != kBitFields && compression != kAlphaBitFields) {
    return available > 0;  // the loader reads no other method
  }
  // Rows are padded to four bytes. Width and bits are at most 32 bits each: no overflow here.
  const std::uint64_t row = (width * bits + 31) / 32 * 4;
  return height == 0 || row <= available / height;
}

}  // namespace plomira::shell
