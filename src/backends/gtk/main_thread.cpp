#include "backends/gtk/main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace plomira::backends::gtk {
namespace {

[[noreturn]] void stop(const char* what, const std::source_location& caller) {
  std::fprintf(stderr, "plomira: %s: %s (%s:%u)\n", what, caller.function_name(),
               caller.file_name(), static_cast<unsigned>(caller.line()));
  std::abort();
}

}  // namespace

bool is_main_thread() { return g_main_context_is_owner(nullptr) != FALSE; }

void assert_main_thread(std::source_location caller) {
  // On in every build, NDEBUG or not: a toolkit call from another thread corrupts GTK's state and
  // fails later, far from its cause; stopping at the call names the culprit. The check is one
  // lock of the context.
  if (!is_main_thread()) [[unlikely]]
    stop("called off the main thread", caller);
}

MainThreadClaim::MainThreadClaim() {
  if (!g_main_context_acquire(nullptr))
    stop("another thread owns the main context", std::source_location::current());
}

MainThreadClaim::~MainThreadClaim() {
  // Released only by the thread that holds it: the last owner of the event loop may be another.
  if (g_main_context_is_owner(nullptr)) g_main_context_release(nullptr);
}

}  // namespace plomira::backends::gtk
