#include "shell/menu/predefined_items.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/menu/default_menu.hpp"
#include "support/recording_menu_item_actions.hpp"

namespace plomira::shell {
namespace {

using RecordingActions = fakes::RecordingMenuItemActions;

ports::MenuNode predefined(ports::PredefinedItem item) {
  ports::MenuNode node;
  node.kind = ports::MenuKind::predefined;
  node.predefined = item;
  return node;
}

const ports::AboutInfo kDefaultAbout{
    .name = "Plomira",
    .version = "0.1.4",
    .copyright = std::nullopt,
    .icon = std::make_shared<const ports::Image>(ports::Image{1, 1, {1, 2, 3, 4}})};

TEST(PredefinedItems, EachItemHasTheDesktopDoItsOneThing) {
  using enum ports::PredefinedItem;
  const struct {
    ports::PredefinedItem item;
    std::vector<std::string> done;
  } cases[] = {
      {copy, {"copy"}},
      {cut, {"cut"}},
      {paste, {"paste"}},
      {select_all, {"select all"}},
      {undo, {"undo"}},
      {redo, {"redo"}},
      {close_window, {"close"}},
      {minimize, {"minimize"}},
      {hide, {"minimize"}},  // the program's only window: hiding it is minimising it
      {maximize, {"toggle maximized"}},
      {fullscreen, {"toggle fullscreen"}},
      {show_all, {"show"}},
      {bring_all_to_front, {"raise"}},
      {about, {"about"}},
      {quit, {}},
      {separator, {}},
      {hide_others, {}},
      {services, {}},
  };
  for (const auto& c : cases) {
    RecordingActions actions;
    int quits = 0;
    perform_predefined(predefined(c.item), kDefaultAbout, actions, [&] { ++quits; });
    EXPECT_EQ(actions.done, c.done) << ports::predefined_name(c.item);
    EXPECT_EQ(quits, c.item == quit ? 1 : 0) << ports::predefined_name(c.item);
  }
}

TEST(PredefinedItems, AnItemThatIsNotPredefinedDoesNothingWhateverItsNumber) {
  RecordingActions actions;
  ports::MenuNode plain = predefined(ports::PredefinedItem::copy);
  plain.kind = ports::MenuKind::normal;
  perform_predefined(plain, kDefaultAbout, actions, [] { FAIL(); });
  EXPECT_TRUE(actions.done.empty());
}

TEST(PredefinedItems, AboutShowsTheItemsOwnInfoWithTheDefaultIconWhenItHasNone) {
  RecordingActions actions;
  perform_predefined(predefined(ports::PredefinedItem::about), kDefaultAbout, actions, {});
  ports::MenuNode own = predefined(ports::PredefinedItem::about);
  own.about =
      ports::AboutInfo{.name = "Planner", .version = "2.0", .copyright = "© 2026", .icon = {}};
  perform_predefined(own, kDefaultAbout, actions, {});
  const auto other_icon =
      std::make_shared<const ports::Image>(ports::Image{2, 1, std::vector<std::uint8_t>(8)});
  own.about->icon = other_icon;
  perform_predefined(own, kDefaultAbout, actions, {});

  ASSERT_EQ(actions.shown_about.size(), 3u);
  EXPECT_EQ(actions.shown_about[0].name, "Plomira");
  EXPECT_EQ(actions.shown_about[0].icon, kDefaultAbout.icon);
  EXPECT_EQ(actions.shown_about[1].name, "Planner");
  EXPECT_EQ(actions.shown_about[1].version, "2.0");
  EXPECT_EQ(actions.shown_about[1].copyright, "© 2026");
  EXPECT_EQ(actions.shown_about[1].icon, kDefaultAbout.icon);
  EXPECT_EQ(actions.shown_about[2].icon, other_icon);
}

TEST(PredefinedItems, HideOthersAndServicesMeanNothingHereAndEverythingElseDoes) {
  ports::MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", kDefaultAbout);
  std::vector<std::string> without_meaning;
  int items = 0;
  for (const auto& sub : menu->items) {
    EXPECT_TRUE(has_meaning_here(*sub));
    for (const auto& item : sub->items) {
      ++items;
      if (!has_meaning_here(*item)) without_meaning.emplace_back(item->label());
    }
  }
  EXPECT_GT(items, 10);
  EXPECT_EQ(without_meaning, (std::vector<std::string>{"Services", "Hide Others"}));
  ports::MenuNode normal;
  normal.kind = ports::MenuKind::normal;
  normal.predefined = ports::PredefinedItem::services;  // the number means nothing on a normal item
  EXPECT_TRUE(has_meaning_here(normal));
}

// The port checks its one precondition itself: a backend never sees a call from another thread.
TEST(PredefinedItemsDeathTest,
     AnActionAskedForOffTheMainThreadStopsTheProgramBeforeTheDesktopActs) {
  class OtherThread final : public ports::MenuItemActions {
   protected:
    bool is_main_thread() const override { return false; }
    void edit_impl(Edit) override { std::abort(); }
    void close_window_impl() override { std::_Exit(0); }
    void minimize_window_impl() override {}
    void toggle_maximized_impl() override {}
    void toggle_fullscreen_impl() override {}
    void show_window_impl() override {}
    void show_about_impl(const ports::AboutInfo&) override {}
    void raise_window_impl() override {}
  } actions;
  EXPECT_DEATH(perform_predefined(predefined(ports::PredefinedItem::close_window), kDefaultAbout,
                                  actions, {}),
               "called off the main thread: .*close_window");
}

}  // namespace
}  // namespace plomira::shell
