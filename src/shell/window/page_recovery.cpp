#include "shell/window/page_recovery.hpp"

#include <algorithm>
#include <utility>

#include "shell/bridge/page_origin.hpp"
#include "shell/page/retry_backoff.hpp"

namespace plomira::shell {
namespace {

// A form's request carries an empty query ("…/retry?"); the fragment never reaches a load.
std::string_view without_query(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

// How long a try may go without an answer before the next one.
constexpr std::chrono::seconds kUnansweredTry{30};

// The least time between two tries a network change asks for: a network that comes and goes many
// times a second must not make as many tries.
constexpr std::chrono::seconds kNetworkRetryFloor{5};

bool is_own_page(std::string_view bare_address) {
  return bare_address == unreachable_page_address() || bare_address == retry_request_address() ||
         bare_address == back_to_planner_request_address();
}

}  // namespace

PageRecovery::PageRecovery(Settings settings, Ports ports)
    : settings_(std::move(settings)), ports_(ports) {}

bool PageRecovery::is_planner(std::string_view address) const {
  const auto planner = parse_url_origin(settings_.planner_address);
  return planner && parse_url_origin(address) == planner;
}

bool PageRecovery::load_failed(const std::string& address, const LoadFailure& failure,
                               bool network_available) {
  // While the program's page stands in for a failed load, a cancelled load (the engine may cancel
  // a second connection of one try once the first failed) ends with nothing to show: the page
  // stays, never replaced by the engine's own text.
  if (held_ && is_cancellation(failure)) return true;
  // The program's own pages are not retried: nothing on the network can bring them back.
  if (is_own_page(without_query(address))) return false;
  const auto cause = failure_cause(failure, network_available);
  if (!cause) return false;
  const UnreachablePage page{.cause = *cause,
                             .planner = is_planner(address),
                             .address = address,
                             .engine_text = failure.text};
  const bool same_address = held_ && held_->page.address == address;
  const bool changed = !same_address || held_->page.cause != page.cause ||
                       held_->page.engine_text != page.engine_text;
  // The window backs off whatever address failed: a page whose address moves with every try (a
  // redirect to a new query each time) is no reason to try more often.
  const int failures = held_ ? held_->failures + 1 : 1;
  held_ = Held{page, failures};
  // A retry that failed the same way leaves the page as it is (and the button keeps its focus).
  if (changed || !showing_) show();
  retry_timer_.reset();
  // A certificate does not mend itself: only a network change or the button try it again.
  if (page.cause != FailureCause::not_safe) {
    retry_timer_ = ports_.timers.after(retry_delay(failures), [this] { retry(); });
  }
  return true;
}

bool PageRecovery::refuses_response(std::string_view address, int status) const {
  // A 502-504 from another site is that site's page; only the planner's host is being updated.
  return is_planner(address) &&
         failure_cause({std::string(kHttpStatusDomain), status, {}}, true).has_value();
}

void PageRecovery::committed(std::string_view address) {
  const std::string_view bare = without_query(address);
  if (!is_own_page(bare)) {
    // Any other document replaces the page: the failure is over.
    showing_ = false;
    held_.reset();
    retry_timer_.reset();
    pending_load_.reset();
    network_floor_.reset();
    network_retry_waiting_ = false;
    return;
  }
  showing_ = held_.has_value();
  if (!held_) return;
  // The page's buttons act once their request has become the shown document: a load started
  // while the engine still handles the page's own navigation could be cancelled by it.
  if (bare == retry_request_address()) {
    held_->failures = 0;
    retry();
  } else if (bare == back_to_planner_request_address() && !held_->page.planner) {
    held_.reset();
    retry_timer_.reset();
    load_soon(settings_.planner_address);
  }
}

void PageRecovery::network_changed(bool available) {
  if (!held_ || !available) return;
  held_->failures = 0;
  // Within the floor after the last such try, the changes wait for its end and make one try
  // together.
  if (network_floor_) {
    network_retry_waiting_ = true;
    return;
  }
  network_retry();
}

void PageRecovery::network_retry() {
  network_retry_waiting_ = false;
  network_floor_ = ports_.timers.after(kNetworkRetryFloor, [this] {
    network_floor_.reset();  // its own handle: the task runs on, as Timers promise
    if (std::exchange(network_retry_waiting_, false) && held_) network_retry();
  });
  retry();
}

bool PageRecovery::navigation_allowed(std::string_view target) {
  const std::string_view bare = without_query(target);
  if (!is_own_page(bare)) return true;
  // The page's own address only while a failure is held; its buttons' requests only from the
  // page itself, so no other document can make the program load anything.
  if (bare == unreachable_page_address()) return held_.has_value();
  if (!held_ || !showing_) return false;
  return bare == retry_request_address() || !held_->page.planner;
}

std::optional<std::string> PageRecovery::document(std::string_view address) const {
  if (!held_ || !is_own_page(without_query(address))) return std::nullopt;
  return unreachable_page_html(held_->page);
}

void PageRecovery::show() { load_soon(unreachable_page_address()); }

void PageRecovery::retry() {
  retry_timer_.reset();
  if (!held_) return;
  load_soon(held_->page.address);
  // A try normally ends in a commit or a failure. Should the engine drop it silently, the next
  // one still comes, late enough never to cut short a slow page; never for a certificate.
  if (held_->page.cause != FailureCause::not_safe) {
    const auto wait =
        std::max<std::chrono::seconds>(retry_delay(held_->failures + 1), kUnansweredTry);
    retry_timer_ = ports_.timers.after(wait, [this] { retry(); });
  }
}

// Loads start from the event loop, never inside the engine's own callback that led to them.
void PageRecovery::load_soon(std::string address) {
  pending_load_ =
      ports_.timers.after(std::chrono::milliseconds(0), [this, address = std::move(address)] {
        pending_load_.reset();  // its own handle: the task runs on, as Timers promise
        ports_.pages.load(address);
      });
}

}  // namespace plomira::shell
