#include "app/environment.hpp"

#include <fstream>
#include <iterator>

namespace plomira::app {

EnvironmentSnapshot snapshot_environment() {
  EnvironmentSnapshot snapshot;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    snapshot.args.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return snapshot;
}

}  // namespace plomira::app
