/*
 * Provides one-shot main-thread timers on GLib timeout sources. Each GlibTimeout registers its
 * source when constructed and removes it if destroyed before firing. When the source fires, the
 * timeout clears its id, moves the task out and runs it under the callback guard.
 */
#include "backends/gtk/glib_timers.hpp"

#include <glib.h>

#include <algorithm>

#include "backends/gtk/main_thread.hpp"
#include "base/c_callback_guard.hpp"

namespace plomira::backends::gtk {
namespace {

class GlibTimeout final : public ports::PendingTask {
 public:
  GlibTimeout(std::chrono::milliseconds delay, std::function<void()> task)
      : task_(std::move(task)) {
    // Negative delays become 0, and delays above G_MAXUINT milliseconds are capped so they fit a
    // guint.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), fire, this, nullptr);
  }
  ~GlibTimeout() override {
    // source_ is 0 once the timer has fired, so a handle destroyed afterwards removes nothing.
    if (source_ != 0) g_source_remove(source_);
  }
  GlibTimeout(const GlibTimeout&) = delete;
  GlibTimeout& operator=(const GlibTimeout&) = delete;

 private:
  static gboolean fire(gpointer data) {
    auto* self = static_cast<GlibTimeout*>(data);
    self->source_ = 0;  // GLib removes it on return
    // The task may destroy this handle: it runs from a local and `self` is not touched after.
    const std::function<void()> task = std::move(self->task_);
    base::guard_c_callback("a timer", [&task] { task(); });
    return G_SOURCE_REMOVE;
  }

  std::function<void()> task_;
  guint source_ = 0;
};

}  // namespace

std::unique_ptr<ports::PendingTask> GlibTimers::after(std::chrono::milliseconds delay,
                                                      std::function<void()> task) {
  assert_main_thread();
  return std::make_unique<GlibTimeout>(delay, std::move(task));
}

}  // namespace plomira::backends::gtk
