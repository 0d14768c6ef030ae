#pragma once
#include "ports/timers.hpp"

namespace plomira::platform::gtk {

// One-shot timers as GLib timeout sources of the main context: each handle owns its source and
// removes it when destroyed first. Main thread only.
class GlibTimers final : public Timers {
 public:
  std::unique_ptr<PendingTask> after(std::chrono::milliseconds delay,
                                     std::function<void()> task) override;
};

}  // namespace plomira::platform::gtk
