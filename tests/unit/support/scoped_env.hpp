#pragma once
// Sets (or unsets) one environment variable for the life of the object. Tests only: the process
// environment is not thread-safe to change.
#include <cstdlib>
#include <optional>
#include <string>

namespace plomira::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Clears every proxy variable for the life of the object, so a developer's own settings cannot
// leak into a test.
class NoProxyEnvironment {
 public:
  NoProxyEnvironment()
      : a_("ALL_PROXY", std::nullopt),
        b_("all_proxy", std::nullopt),
        c_("HTTPS_PROXY", std::nullopt),
        d_("https_proxy", std::nullopt),
        e_("HTTP_PROXY", std::nullopt),
        f_("http_proxy", std::nullopt),
        g_("NO_PROXY", std::nullopt),
        h_("no_proxy", std::nullopt) {}

 private:
  ScopedEnv a_, b_, c_, d_, e_, f_, g_, h_;
};

}  // namespace plomira::testing
