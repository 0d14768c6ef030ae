#pragma once
#include <cstdio>
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

namespace plomira::app {

// The one rule where C calls us (GLib, GTK and WebKit signal handlers and callbacks, URI-scheme
// handlers, idle tasks, curl and libarchive callbacks): nothing unwinds through C. Whatever `body`
// throws is caught here, reported as one line on standard error naming `where`, and the callback
// returns `on_error` instead, a value its C caller understands as "failed" or "not handled".
//
//   size_t on_body(char* data, size_t size, size_t n, void* self) {
//     return app::guard_c_callback("the download's body callback", [&] { ... }, size_t{0});
//   }
template <class Body, class Result = std::invoke_result_t<Body&>>
requires(!std::is_void_v<Result>) Result
    guard_c_callback(std::string_view where, Body&& body, Result on_error)
noexcept;

// The same for callbacks that return nothing.
template <class Body>
requires std::is_void_v<std::invoke_result_t<Body&>>
void guard_c_callback(std::string_view where, Body&& body) noexcept;

namespace detail {

// Writes the line without allocating: the failure may be an allocation failure.
inline void report_c_callback_failure(std::string_view where, const char* what) noexcept {
  std::fprintf(stderr, "plomira: %.*s failed: %s\n", static_cast<int>(where.size()), where.data(),
               what);
}

}  // namespace detail

template <class Body, class Result>
requires(!std::is_void_v<Result>) Result
    guard_c_callback(std::string_view where, Body&& body, Result on_error)
noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    detail::report_c_callback_failure(where, error.what());
  } catch (...) {
    detail::report_c_callback_failure(where, "an unknown exception");
  }
  return on_error;
}

template <class Body>
requires std::is_void_v<std::invoke_result_t<Body&>>
void guard_c_callback(std::string_view where, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    detail::report_c_callback_failure(where, error.what());
  } catch (...) {
    detail::report_c_callback_failure(where, "an unknown exception");
  }
}

}  // namespace plomira::app
