#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace plomira::base::log {

// Diagnostic records. The program installs no sink and leaves the maximum level at `off`, so every
// record is dropped before its message is even formatted; a build that wants them attaches a sink.
enum class Level { off = 0, error, warning, info, debug, trace };

struct Record {
  Level level;
  std::string_view target;
  std::string_view file;
  int line;
  std::string message;
};

using Sink = void (*)(const Record&);

// Where the program's own records say they come from, whichever file makes them.
inline constexpr std::string_view kProgramTarget = "plomira_planner_lib";
inline constexpr std::string_view kProgramFile = "src/lib";

void set_max_level(Level level);
Level max_level();
void set_sink(Sink sink);

namespace detail {
void dispatch(const Record& record);
}

// Forms the record only when the maximum level admits it: `format` is not called otherwise.
template <class Format>
void write(Level level, std::string_view target, std::string_view file, int line, Format&& format) {
  const Level max = max_level();
  if (max == Level::off || level > max) return;
  detail::dispatch(Record{level, target, file, line, std::forward<Format>(format)()});
}

}  // namespace plomira::base::log
