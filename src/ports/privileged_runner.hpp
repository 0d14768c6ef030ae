#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plomira::ports {

// One program to run with administrator rights: its absolute path, its arguments after its own
// name, and the bytes written to its standard input, piece after piece (then the input ends).
struct PrivilegedCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::vector<std::span<const std::byte>> input;
};

// Why a command run with administrator rights did not succeed.
struct PrivilegedFailure {
  enum class Reason {
    dismissed,  // the user closed the administrator prompt
    refused,    // the command never ran: not authorised, or no prompt could be had
    failed,     // the command ran with administrator rights and failed
  };
  Reason reason;
  std::string detail;  // a short description for a log
  int status = -1;     // failed: the command's exit status (-1 when a signal ended it)
};

// Runs one program with administrator rights (pkexec on Linux). Blocks the calling thread until the
// program ends.
class PrivilegedRunner {
 public:
  virtual ~PrivilegedRunner() = default;
  virtual std::expected<void, PrivilegedFailure> run_as_administrator(
      const PrivilegedCommand& command) = 0;
};

// This operating system's way to ask for administrator rights; the operating-system backend the
// build compiles in defines it.
std::unique_ptr<PrivilegedRunner> create_privileged_runner();

}  // namespace plomira::ports
