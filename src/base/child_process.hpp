#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace plomira::base {

// How a program is found: by its path as given, or by name through the command search path.
enum class ProgramLookup { exact_path, search_path };

// Where the new process's standard output and error go: this process's own streams, or nowhere
// (/dev/null), for helpers whose messages are not the program's to print.
enum class ChildOutput { inherited, discarded };

// Starts `program` with `arguments` (the first is the new process's own name) in a process of its
// own that inherits the environment, the current directory and standard input (or reads
// `standard_input` instead, when it is a descriptor), and the output streams as `output` says.
// Returns its id, or the system's error number when it could not be started (a missing or
// non-executable file included).
std::expected<pid_t, int> start_process(const std::filesystem::path& program,
                                        std::span<const std::string> arguments,
                                        ProgramLookup lookup = ProgramLookup::exact_path,
                                        ChildOutput output = ChildOutput::inherited,
                                        int standard_input = -1);

// Waits for the process to end. Its exit status, or -1 when it ended by a signal or cannot be
// waited for.
int wait_for_exit(pid_t process);

}  // namespace plomira::base
