/*
 * Tests offer_update by handing it OfferUpdateSteps whose callbacks record into a Recorder. check
 * returns a scripted result, show_dialog records each request and answers from the script, install
 * records the version and returns a scripted result, and restart counts its calls. The tests
 * follow the flow from the check through the Dutch question to installation, restart or a failure
 * notice.
 */
#include "app/offer_update.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plomira::app {
namespace {

using ports::MessageDialogButtons;
using ports::MessageDialogKind;
using ports::MessageDialogRequest;
using update::AvailableRelease;
using update::UpdateError;
using update::UpdateResult;

// Records what a check asked of the program and answers from a script.
struct Recorder {
  // By default nothing newer is found, and the default-constructed installed means an installation
  // succeeds.
  UpdateResult<std::optional<AvailableRelease>> found = std::optional<AvailableRelease>{};
  std::optional<bool> answer;
  UpdateResult<void> installed;
  std::vector<MessageDialogRequest> dialogs;
  std::vector<std::string> installs, check_failures, install_failures;
  int restarts = 0;

  // The callbacks capture this, so the Recorder must outlive every call made through the returned
  // steps.
  OfferUpdateSteps steps() {
    return {
        .check = [this] { return found; },
        .dialog_defaults =
            [] {
              MessageDialogRequest defaults;
              defaults.title = "Plomira";
              return defaults;
            },
        .show_dialog =
            [this](const MessageDialogRequest& request) {
              dialogs.push_back(request);
              // Only the first dialog takes the scripted answer; any later one, such as the
              // failure notice, is answered true.
              return dialogs.size() == 1 ? answer : std::optional<bool>(true);
            },
        .install =
            [this](const AvailableRelease& release) {
              installs.push_back(release.version);
              return installed;
            },
        .restart = [this] { ++restarts; },
        .check_failed = [this](const UpdateError& e) { check_failures.push_back(e.text); },
        .install_failed = [this](const UpdateError& e) { install_failures.push_back(e.text); },
    };
  }
};

AvailableRelease release(std::string version) {
  AvailableRelease r;
  r.version = std::move(version);
  return r;
}

TEST(OfferUpdate, SilentWhenNothingIsOffered) {
  struct Case {
    const char* name;
    UpdateResult<std::optional<AvailableRelease>> found;
    std::vector<std::string> check_failures;
  };
  const Case cases[] = {
      {"nothing newer or 204", std::optional<AvailableRelease>{}, {}},
      {"network failure",
       std::unexpected(UpdateError{UpdateError::Kind::network, "Connection refused"}),
       {"Connection refused"}},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.found = c.found;
    offer_update(r.steps());
    EXPECT_TRUE(r.dialogs.empty()) << c.name;
    EXPECT_TRUE(r.installs.empty()) << c.name;
    EXPECT_EQ(r.restarts, 0) << c.name;
    EXPECT_EQ(r.check_failures, c.check_failures) << c.name;
  }
}

TEST(OfferUpdate, AsksInDutchWithTheNewVersion) {
  Recorder r;
  r.found = std::optional(release("0.1.4+2"));
  r.answer = false;
  offer_update(r.steps());
  ASSERT_EQ(r.dialogs.size(), 1u);
  const MessageDialogRequest& q = r.dialogs[0];
  EXPECT_EQ(q.title, "Plomira-update beschikbaar");
  // The found release's version is put into the question; the dialog names no parent window.
  EXPECT_EQ(q.message, "Plomira 0.1.4+2 is beschikbaar. Wil je de update nu installeren?");
  EXPECT_EQ(q.kind, MessageDialogKind::info);
  EXPECT_EQ(q.buttons.set, MessageDialogButtons::Set::ok_cancel_custom);
  EXPECT_EQ(q.buttons.ok_label, "Nu installeren");
  EXPECT_EQ(q.buttons.cancel_label, "Later");
  EXPECT_FALSE(q.parent_window_label.has_value());
}

TEST(OfferUpdate, DecliningOrAnUnshownQuestionInstallsNothing) {
  // false is a decline and an empty optional is a question never answered; both stop after the one
  // dialog.
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    Recorder r;
    r.found = std::optional(release("0.2.0"));
    r.answer = answer;
    offer_update(r.steps());
    EXPECT_EQ(r.dialogs.size(), 1u);
    EXPECT_TRUE(r.installs.empty());
    EXPECT_EQ(r.restarts, 0);
  }
}

TEST(OfferUpdate, AcceptingInstallsAndRestarts) {
  Recorder r;
  r.found = std::optional(release("0.2.0"));
  r.answer = true;
  offer_update(r.steps());
  EXPECT_EQ(r.installs, std::vector<std::string>{"0.2.0"});
  EXPECT_EQ(r.restarts, 1);
  // After a successful installation the program restarts at once, with no confirming dialog.
  EXPECT_EQ(r.dialogs.size(), 1u) << "no dialog confirms a successful installation";
  EXPECT_TRUE(r.install_failures.empty());
}

TEST(OfferUpdate, AFailedInstallationIsReportedWithoutItsText) {
  Recorder r;
  r.found = std::optional(release("0.2.0"));
  r.answer = true;
  r.installed = std::unexpected(UpdateError{UpdateError::Kind::signature, "Invalid signature"});
  offer_update(r.steps());
  EXPECT_EQ(r.restarts, 0);
  // The error text reaches only install_failed. The second dialog shows a fixed message, offers
  // only OK and names no window.
  EXPECT_EQ(r.install_failures, std::vector<std::string>{"Invalid signature"});
  ASSERT_EQ(r.dialogs.size(), 2u);
  const MessageDialogRequest& notice = r.dialogs[1];
  EXPECT_EQ(notice.title, "Plomira-update mislukt");
  EXPECT_EQ(notice.message, "De update kon niet worden geïnstalleerd. Probeer het later opnieuw.");
  EXPECT_EQ(notice.kind, MessageDialogKind::info);
  EXPECT_EQ(notice.buttons.set, MessageDialogButtons::Set::ok);
  EXPECT_FALSE(notice.parent_window_label.has_value());
}

}  // namespace
}  // namespace plomira::app
