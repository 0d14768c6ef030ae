#include "app/offer_update.hpp"

#include <string>

namespace plomira::app {

ports::MessageDialogRequest update_question(ports::MessageDialogRequest defaults,
                                            std::string_view version) {
  // Put together from the two halves: GCC 12 warns (-Wrestrict) on a std::string::replace of a
  // literal, a false positive in its library, and the halves are known when compiling anyway.
  constexpr std::size_t slot = kUpdateQuestionMessage.find("{}");
  static_assert(slot != std::string_view::npos);
  std::string message;
  message.reserve(kUpdateQuestionMessage.size() + version.size());
  message.append(kUpdateQuestionMessage.substr(0, slot))
      .append(version)
      .append(kUpdateQuestionMessage.substr(slot + 2));
  defaults.title = std::string(kUpdateQuestionTitle);
  defaults.message = std::move(message);
  defaults.buttons.set = ports::MessageDialogButtons::Set::ok_cancel_custom;
  defaults.buttons.ok_label = std::string(kUpdateAcceptLabel);
  defaults.buttons.cancel_label = std::string(kUpdateDeclineLabel);
  return defaults;
}

ports::MessageDialogRequest update_failed_notice(ports::MessageDialogRequest defaults) {
  defaults.title = std::string(kUpdateFailedTitle);
  defaults.message = std::string(kUpdateFailedMessage);
  return defaults;
}

void offer_update(const OfferUpdateSteps& steps) {
  auto found = steps.check();
  if (!found) {
    steps.check_failed(found.error());
    return;
  }
  if (!*found) return;  // nothing newer, or the feed said so with 204
  const update::AvailableRelease& release = **found;

  // "Later", a closed dialog, or a loop that can no longer show it: nothing is remembered, the
  // next start asks again.
  if (steps.show_dialog(update_question(steps.dialog_defaults(), release.version)) != true) return;

  auto installed = steps.install(release);
  if (installed) {
    steps.restart();
    return;
  }
  steps.install_failed(installed.error());
  steps.show_dialog(update_failed_notice(steps.dialog_defaults()));
}

}  // namespace plomira::app
