/*
 * Tests keyboard shortcut lookup and item choice in the shell menu. Small trees are built from
 * parsed accelerators. find_shortcut is asked which item a pressed KeyChord selects, given enabled
 * flags and an availability predicate. choose_item must toggle check items, run predefined items
 * through perform, and report every choice through chosen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/menu/default_menu.hpp"
#include "shell/menu/menu_shortcut.hpp"

namespace plomira::shell {
namespace {

using enum ports::Accelerator::Modifier;

std::shared_ptr<ports::MenuNode> item(std::string id, std::string shortcut,
                                      ports::MenuKind kind = ports::MenuKind::normal) {
  auto node = std::make_shared<ports::MenuNode>();
  node->kind = kind;
  node->id = std::move(id);
  node->text = node->id;
  // The parse result is dereferenced, so a non-empty shortcut must be text that parse_accelerator
  // accepts.
  if (!shortcut.empty()) node->accelerator = *ports::parse_accelerator(shortcut);
  return node;
}

std::shared_ptr<ports::MenuNode> submenu(std::vector<std::shared_ptr<ports::MenuNode>> items) {
  auto node = std::make_shared<ports::MenuNode>();
  node->kind = ports::MenuKind::submenu;
  node->items = std::move(items);
  return node;
}

std::string found_id(const ports::MenuNode& menu, const KeyChord& chord,
                     const ItemAvailable& available = {}) {
  const auto found = find_shortcut(menu, chord, available);
  // An empty string means no item matched, which is why the cases below expect "" for misses.
  return found ? found->id : "";
}

TEST(MenuShortcut, KeysChooseTheItemWhoseShortcutTheyAre) {
  ports::MenuNode menu;
  menu.kind = ports::MenuKind::menu;
  menu.items = {submenu({item("undo", "CmdOrCtrl+Z"), item("redo", "CmdOrCtrl+Shift+Z"),
                         item("zoom-in", "CmdOrCtrl+Plus"), item("help", "CmdOrCtrl+/"),
                         item("full", "F11"), item("go", "Alt+Enter")})};
  struct Case {
    KeyChord chord;
    std::string expected;
  };
  // Modifiers must match exactly. Ctrl+Alt+Z and plain Z find nothing, and Shift added to F11
  // finds nothing either.
  const std::vector<Case> cases = {
      {{"Z", control}, "undo"},
      {{"Z", control | shift}, "redo"},
      {{"Z", 0}, ""},
      {{"Z", control | alt}, ""},
      // The plus key, spelled either way, with or without the Shift it takes to type it.
      {{"Plus", control}, "zoom-in"},
      {{"+", control | shift}, "zoom-in"},
      // A symbol typed with Shift still matches; a letter never does.
      {{"/", control | shift}, "help"},
      {{"F11", 0}, "full"},
      {{"F11", shift}, ""},
      {{"Enter", alt}, "go"},
      {{"", control}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found_id(menu, c.chord), c.expected)
        << c.chord.key << " with modifiers " << int{c.chord.modifiers};
  }
}

TEST(MenuShortcut, DisabledUnavailableAndEarlierItemsDecide) {
  ports::MenuNode menu;
  menu.kind = ports::MenuKind::menu;
  auto disabled = item("disabled", "Ctrl+K");
  disabled->enabled = false;
  auto closed_menu = submenu({item("inside-disabled-menu", "Ctrl+J")});
  closed_menu->enabled = false;
  menu.items = {submenu({disabled, item("first", "Ctrl+K"), item("second", "Ctrl+K")}), closed_menu,
                submenu({item("hidden", "Ctrl+L")})};
  // The disabled item is skipped, and of the two enabled Ctrl+K items the earlier one in menu
  // order wins.
  EXPECT_EQ(found_id(menu, {"K", control}), "first");
  // An item inside a disabled submenu cannot be reached, even though the item itself is enabled.
  EXPECT_EQ(found_id(menu, {"J", control}), "");
  EXPECT_EQ(found_id(menu, {"L", control}), "hidden");
  // An empty predicate counts every item as available. This one rejects "hidden", and no other
  // item holds Ctrl+L.
  EXPECT_EQ(found_id(menu, {"L", control},
                     [](const ports::MenuNode& node) { return node.id != "hidden"; }),
            "");
}

TEST(MenuShortcut, TheDefaultMenuAnswersItsOwnShortcuts) {
  ports::MenuIds ids;
  // The built default menu must itself answer Ctrl+Q with its predefined quit item and F11 with
  // fullscreen.
  const auto menu = build_default_menu(
      ids, "Plomira",
      ports::AboutInfo{
          .name = "Plomira", .version = "0.1.4", .copyright = std::nullopt, .icon = nullptr});
  ASSERT_TRUE(menu);
  const auto quit = find_shortcut(*menu, {"Q", control}, {});
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->predefined, ports::PredefinedItem::quit);
  const auto full = find_shortcut(*menu, {"F11", 0}, {});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->predefined, ports::PredefinedItem::fullscreen);
}

TEST(MenuShortcut, ChoosingFlipsACheckItemRunsAPredefinedOneAndReportsEvery) {
  std::vector<std::string> performed;
  std::vector<std::string> chosen;
  const ItemChoice choice{
      .perform = [&](const ports::MenuNode& node) { performed.push_back(node.id); },
      .chosen = [&](const std::shared_ptr<ports::MenuNode>& node) { chosen.push_back(node->id); },
  };
  auto check = item("check", "", ports::MenuKind::check);
  // Each choice flips checked, so two choices return it to false.
  choose_item(check, choice);
  EXPECT_TRUE(check->checked);
  choose_item(check, choice);
  EXPECT_FALSE(check->checked);

  auto quit = ports::make_predefined(ports::PredefinedItem::quit, "quit", "Plomira");
  choose_item(quit, choice);
  choose_item(item("plain", ""), choice);
  // perform ran only for the predefined item, while chosen heard every choice in order.
  EXPECT_EQ(performed, std::vector<std::string>{"quit"});
  EXPECT_EQ(chosen, (std::vector<std::string>{"check", "check", "quit", "plain"}));
}

TEST(MenuShortcut, TheChosenItemOutlivesAnActionThatDropsItsMenu) {
  auto menu = std::make_shared<ports::MenuNode>();
  menu->kind = ports::MenuKind::menu;
  menu->items = {ports::make_predefined(ports::PredefinedItem::close_window, "close", "Plomira")};
  std::string heard;
  // perform clears the menu's items, which drops the menu's reference to the item being chosen.
  // chosen still reads its id afterwards, so choose_item must keep the item alive across perform.
  choose_item(menu->items.front(),
              {.perform = [&](const ports::MenuNode&) { menu->items.clear(); },
               .chosen = [&](const std::shared_ptr<ports::MenuNode>& node) { heard = node->id; }});
  EXPECT_EQ(heard, "close");
}

}  // namespace
}  // namespace plomira::shell
