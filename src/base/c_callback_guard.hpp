#pragma once
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace plomira::base {

// The one rule where C calls us (GLib, GTK and WebKit signal handlers and callbacks, URI-scheme
// handlers, idle tasks, curl and libarchive callbacks): nothing unwinds through C. Whatever `body`
// throws is caught here, reported as one line on standard error naming `where`, and the callback
// returns `on_error` instead, a value its C caller understands as "failed" or "not handled".
//
//   size_t on_body(char* data, size_t size, size_t n, void* self) {
//     return base::guard_c_callback("the download's body callback", [&] { ... }, size_t{0});
//   }
template <class Body, class Result = std::invoke_result_t<Body&>>
requires(!std::is_void_v<Result>) Result
    guard_c_callback(std::string_view where, Body&& body, Result on_error)
noexcept;

// The same for callbacks that return nothing.
template <class Body>
requires std::is_void_v<std::invoke_result_t<Body&>>
void guard_c_callback(std::string_view where, Body&& body) noexcept;

// The same where a failure is a value for the caller, not a line on standard error (the update
// path prints nothing on the program's streams): whatever `body` throws becomes a text in
// `failure`, and the callback returns `on_error`, which tells the library to stop.
template <class Body, class Result = std::invoke_result_t<Body&>>
Result guard_c_callback(std::optional<std::string>& failure, Body&& body, Result on_error) noexcept;

namespace detail {

// Keeps `text` as the failure; when even that cannot be allocated, an empty text says "failed".
inline void keep_c_callback_failure(std::optional<std::string>& failure,
                                    const char* text) noexcept {
  try {
    failure = text;
  } catch (...) {
    failure.emplace();
  }
}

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

template <class Body, class Result>
Result guard_c_callback(std::optional<std::string>& failure, Body&& body,
                        Result on_error) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    detail::keep_c_callback_failure(failure, "out of memory");
  } catch (const std::exception& error) {
    detail::keep_c_callback_failure(failure, error.what());
  } catch (...) {
    detail::keep_c_callback_failure(failure, "unknown failure");
  }
  return on_error;
}

}  // namespace plomira::base
