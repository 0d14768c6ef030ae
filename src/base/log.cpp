#include "base/log.hpp"

namespace plomira::base::log {
namespace {

// Process-wide like the records themselves; both start "off" and no sink.
std::atomic<Level> g_max_level{Level::off};
std::atomic<Sink> g_sink{nullptr};

}  // namespace

void set_max_level(Level level) { g_max_level.store(level); }
Level max_level() { return g_max_level.load(); }
void set_sink(Sink sink) { g_sink.store(sink); }

void detail::dispatch(const Record& record) {
  if (Sink sink = g_sink.load()) sink(record);
}

}  // namespace plomira::base::log
