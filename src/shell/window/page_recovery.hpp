#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/page_loader.hpp"
#include "ports/timers.hpp"
#include "shell/page/load_failure.hpp"
#include "shell/page/unreachable_page.hpp"

namespace plomira::shell {

// What the main window does when its page cannot be reached: it shows the program's own page
// (unreachable_page.hpp) instead of the engine's text, and gets back by itself. While the page
// shows, the failed address is retried at once when the system reports a network change, when
// the user asks, and otherwise after retry_delay(), counted over every failure of the window
// whatever its address; a certificate failure only on a network change or the button. Network
// changes make at most one try in a few seconds. The first load that commits replaces the page.
// Only top-level loads of the main frame are reported here. Main thread only; lives as long as the
// event loop runs.
class PageRecovery {
 public:
  struct Settings {
    std::string planner_address;  // the frontend location: where "back to the planner" goes
  };
  // The interfaces the desktop offers; both outlive the recovery.
  struct Ports {
    ports::PageLoader& pages;
    ports::Timers& timers;
  };

  PageRecovery(Settings settings, Ports ports);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // The load of `address` failed. True when the window shows its own page for it (the engine must
  // then show nothing of its own); false for a failure that is not one of reaching the page.
  bool load_failed(const std::string& address, const LoadFailure& failure, bool network_available);
  // The main document of `address` came with HTTP `status`: true when the response must not be
  // shown. The caller refuses it and then reports it through load_failed.
  bool refuses_response(std::string_view address, int status) const;
  // The main frame committed a document at `address`. The page's button requests act here.
  void committed(std::string_view address);
  // The system reports that the network changed; `available` whether there is one now.
  void network_changed(bool available);
  // The main frame is about to load `target`. False when it must not: the page's address while no
  // failure is held, and its buttons' requests unless the page itself is the shown document.
  bool navigation_allowed(std::string_view target);
  // The page's document when `address` is its address or one of its buttons' requests and a
  // failure is held.
  std::optional<std::string> document(std::string_view address) const;

 private:
  struct Held {
    UnreachablePage page;
    int failures = 0;  // in a row, for the backoff
  };
  bool is_planner(std::string_view address) const;
  void show();
  void retry();
  void network_retry();
  void load_soon(std::string address);

  Settings settings_;
  Ports ports_;
  std::optional<Held> held_;
  bool showing_ = false;  // the page is the main frame's committed document
  std::unique_ptr<ports::PendingTask> retry_timer_;
  std::unique_ptr<ports::PendingTask> pending_load_;
  // Runs from each try a network change made; a change meanwhile waits for its end.
  std::unique_ptr<ports::PendingTask> network_floor_;
  bool network_retry_waiting_ = false;
};

}  // namespace plomira::shell
