/*
 * Reads the first 20 bytes of a file to name its processor in Debian's words. The identity bytes
 * must be ELF's, 64-bit and little-endian; the machine field is then mapped to "amd64" or "arm64",
 * and any other machine gives the reason as text.
 */
#include "elf_architecture.hpp"

#include <elf.h>

#include <array>
#include <cstdint>
#include <fstream>

namespace plomira::release_tool {

std::expected<std::string, std::string> debian_architecture_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 20> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size()) ||
      header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 || header[EI_MAG2] != ELFMAG2 ||
      header[EI_MAG3] != ELFMAG3)
    return std::unexpected("not an ELF executable");
  // Only 64-bit little-endian files pass, so the machine field below is read low byte first.
  if (header[EI_CLASS] != ELFCLASS64 || header[EI_DATA] != ELFDATA2LSB)
    return std::unexpected("not a 64-bit little-endian executable");
  // e_machine follows e_ident (16 bytes) and e_type (2).
  const unsigned machine = header[18] | (header[19] << 8);
  // For example, bytes 18 and 19 of 0x3e and 0x00 give 62, which is EM_X86_64.
  if (machine == EM_X86_64) return "amd64";
  if (machine == EM_AARCH64) return "arm64";
  return std::unexpected("built for a processor the program is not made for (ELF machine " +
                         std::to_string(machine) + ")");
}

}  // namespace plomira::release_tool
