#pragma once
#include "ports/timers.hpp"

namespace plomira::backends::gtk {

// One-shot timers as GLib timeout sources of the main context: each handle owns its source and
// removes it when destroyed first. Main thread only.
class GlibTimers final : public ports::Timers {
 public:
  std::unique_ptr<ports::PendingTask> after(std::chrono::milliseconds delay,
                                            std::function<void()> task) override;
};

}  // namespace plomira::backends::gtk
