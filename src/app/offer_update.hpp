#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "ports/message_dialog.hpp"
#include "update/available_release.hpp"
#include "update/update_error.hpp"

namespace plomira::app {

// What the user is told, in Dutch, whatever the system language.
inline constexpr std::string_view kUpdateQuestionTitle = "Plomira-update beschikbaar";
inline constexpr std::string_view kUpdateQuestionMessage =
    "Plomira {} is beschikbaar. Wil je de update nu installeren?";
inline constexpr std::string_view kUpdateAcceptLabel = "Nu installeren";
inline constexpr std::string_view kUpdateDeclineLabel = "Later";
inline constexpr std::string_view kUpdateFailedTitle = "Plomira-update mislukt";
inline constexpr std::string_view kUpdateFailedMessage =
    "De update kon niet worden geïnstalleerd. Probeer het later opnieuw.";

// The question for `version` (printed without a leading "v"), starting from the dialog
// facility's defaults.
ports::MessageDialogRequest update_question(ports::MessageDialogRequest defaults,
                                            std::string_view version);
// The notice after a failed installation; the error's own text is never shown.
ports::MessageDialogRequest update_failed_notice(ports::MessageDialogRequest defaults);

// The work offering an update asks of the rest of the program. Every step blocks the
// update-check thread; none of them throws.
struct OfferUpdateSteps {
  // Prepares the check and asks the feed: a newer release, nothing, or the error.
  std::function<update::UpdateResult<std::optional<update::AvailableRelease>>()> check;
  // The dialog facility's defaults for a new request.
  std::function<ports::MessageDialogRequest()> dialog_defaults;
  // Shows a dialog and waits: the answer, or nothing when it could not be shown any more.
  std::function<std::optional<bool>(const ports::MessageDialogRequest&)> show_dialog;
  // Downloads, verifies and installs the release.
  std::function<update::UpdateResult<void>(const update::AvailableRelease&)> install;
  // Relaunches into the installed release; in the program it never returns.
  std::function<void()> restart;
  // Where the two diagnostic records are made.
  std::function<void(const update::UpdateError&)> check_failed;
  std::function<void(const update::UpdateError&)> install_failed;
};

// Offers the user the newer release the feed has, once per start: silent when the check fails or
// finds nothing newer; otherwise asks, installs on yes and restarts, or reports a failed
// installation in a second dialog. The update-check thread's body (plomira::check_for_updates)
// gives it the program's steps.
void offer_update(const OfferUpdateSteps& steps);

}  // namespace plomira::app
