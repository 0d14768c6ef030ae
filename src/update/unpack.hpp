#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>

#include "update/update_error.hpp"

namespace plomira::update {

// Unpacks a release archive (one gzip member around a tar archive) from memory into
// `extraction_dir`, in one streaming pass; the archive is never written to disk.
//
// The first component of every entry path (the bundle's own directory, whatever its name) is
// dropped and the rest placed under `extraction_dir`; the bundle's own entry gives `extraction_dir`
// its mode. Nothing is ever written outside `extraction_dir`: entries with a ".." component, and
// entries whose directory leads out through a symbolic link, are skipped. Directories, regular
// files and symbolic links are written with their permission bits less the process's umask
// (without set-user-id, set-group-id and sticky: a loose release gets no more than the files this
// process makes) and modification times; owners and extended attributes are not
// restored. A hard link is made only to a regular file already unpacked inside `extraction_dir`;
// devices, named pipes and sockets are skipped. Errors carry the archive reader's or the system's
// own text.
//
// `stop_requested`, when given, is asked before every entry and every piece of a file's data:
// once it answers true the unpacking ends, refused with kind `cancelled`, and what was written
// stays for the caller to remove.
UpdateResult<void> unpack_archive(std::span<const std::byte> archive,
                                  const std::filesystem::path& extraction_dir,
                                  const std::function<bool()>& stop_requested = {});

}  // namespace plomira::update
