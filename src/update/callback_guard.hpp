#pragma once
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace plomira::update {

namespace detail {
// Keeps `text` as the failure; when even that cannot be allocated, an empty text says "failed".
inline void keep_failure(std::optional<std::string>& failure, const char* text) noexcept {
  try {
    failure = text;
  } catch (...) {
    failure.emplace();
  }
}
}  // namespace detail

// Runs `work` where a C library called us (a curl or libarchive callback): nothing may unwind
// through the library's frames. Whatever `work` throws becomes a text in `failure`, and `refused`
// is returned instead, which tells the library to stop. Unlike app::guard_c_callback it writes
// nothing: on the update path a failure is an error value for the caller to report, and an update
// that fails prints nothing on the program's streams.
template <class Result, class Work>
Result guard_callback(std::optional<std::string>& failure, Result refused, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    detail::keep_failure(failure, "out of memory");
  } catch (const std::exception& error) {
    detail::keep_failure(failure, error.what());
  } catch (...) {
    detail::keep_failure(failure, "unknown failure");
  }
  return refused;
}

}  // namespace plomira::update
