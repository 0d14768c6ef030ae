/*
 * Checks how shown_dialog turns a message dialog request into the dialog that is shown: which
 * button labels each set yields and in what order, and which window the dialog sits over.
 */
#include "app/shown_dialog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plomira::app {
namespace {

using ports::MessageDialogButtons;
using Set = MessageDialogButtons::Set;
using Labels = std::vector<std::string>;

TEST(ShownDialog, EveryButtonSetHasItsLabelsWithTheAcceptingOneFirst) {
  // Custom labels are set on every request. The plain sets must ignore them and use OK, Cancel,
  // Yes and No. Each custom set takes only the labels its name lists, so ok_custom uses just
  // ok_label.
  const MessageDialogButtons own{.set = Set::ok,
                                 .ok_label = "Installeren",
                                 .cancel_label = "Later",
                                 .yes_label = "Ja",
                                 .no_label = "Nee"};
  const struct {
    Set set;
    Labels expected;
  } cases[] = {
      {Set::ok, {"OK"}},
      {Set::ok_cancel, {"OK", "Cancel"}},
      {Set::yes_no, {"Yes", "No"}},
      {Set::yes_no_cancel, {"Yes", "No", "Cancel"}},
      {Set::ok_custom, {"Installeren"}},
      {Set::ok_cancel_custom, {"Installeren", "Later"}},
      {Set::yes_no_cancel_custom, {"Ja", "Nee", "Later"}},
  };
  for (const auto& c : cases) {
    ports::MessageDialogRequest request;
    request.buttons = own;
    request.buttons.set = c.set;
    EXPECT_EQ(shown_dialog(request).buttons, c.expected) << static_cast<int>(c.set);
  }
}

TEST(ShownDialog, WithoutAParentTheDialogSitsOverTheMainWindow) {
  ports::MessageDialogRequest request{.title = "Plomira",
                                      .message = "Er is een update",
                                      .kind = ports::MessageDialogKind::warning,
                                      .buttons = {},
                                      .parent_window_label = std::nullopt};
  // Title, message and kind carry over as given. With no parent label the dialog goes over "main",
  // and a label that is given is kept.
  const ports::MessageDialog shown = shown_dialog(request);
  EXPECT_EQ(shown.parent_window_label, "main");
  EXPECT_EQ(shown.title, "Plomira");
  EXPECT_EQ(shown.message, "Er is een update");
  EXPECT_EQ(shown.kind, ports::MessageDialogKind::warning);

  request.parent_window_label = "instellingen";
  EXPECT_EQ(shown_dialog(request).parent_window_label, "instellingen");
}

}  // namespace
}  // namespace plomira::app
