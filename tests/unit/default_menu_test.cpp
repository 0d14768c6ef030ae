/*
 * Checks the menu tree that build_default_menu returns: its submenu titles, the item table in
 * order, mnemonic text, fixed identities, the About details and the handling of the process name.
 * flatten turns the two-level tree into rows that are compared with kExpected one by one. Each
 * test builds a fresh menu with its own MenuIds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/menu/default_menu.hpp"

namespace plomira::shell {
namespace {

// One menu item with the title of the submenu it sits in, so both menu levels compare as one flat
// list.
struct Row {
  std::string submenu;
  std::string label;     // "-" for a separator
  std::string shortcut;  // display form; empty: none
  ports::PredefinedItem action;
};

// The standard menu as the user sees it, Command mapped to Control and Toggle Full Screen to F11.
const std::vector<Row> kExpected = {
    {"Plomira", "About Plomira", "", ports::PredefinedItem::about},
    {"Plomira", "-", "", ports::PredefinedItem::separator},
    {"Plomira", "Services", "", ports::PredefinedItem::services},
    {"Plomira", "-", "", ports::PredefinedItem::separator},
    {"Plomira", "Hide Plomira", "Ctrl+H", ports::PredefinedItem::hide},
    {"Plomira", "Hide Others", "Ctrl+Alt+H", ports::PredefinedItem::hide_others},
    {"Plomira", "-", "", ports::PredefinedItem::separator},
    {"Plomira", "Quit Plomira", "Ctrl+Q", ports::PredefinedItem::quit},
    {"File", "Close Window", "Ctrl+W", ports::PredefinedItem::close_window},
    {"Edit", "Undo", "Ctrl+Z", ports::PredefinedItem::undo},
    {"Edit", "Redo", "Ctrl+Shift+Z", ports::PredefinedItem::redo},
    {"Edit", "-", "", ports::PredefinedItem::separator},
    {"Edit", "Cut", "Ctrl+X", ports::PredefinedItem::cut},
    {"Edit", "Copy", "Ctrl+C", ports::PredefinedItem::copy},
    {"Edit", "Paste", "Ctrl+V", ports::PredefinedItem::paste},
    {"Edit", "Select All", "Ctrl+A", ports::PredefinedItem::select_all},
    {"View", "Toggle Full Screen", "F11", ports::PredefinedItem::fullscreen},
    {"Window", "Minimize", "Ctrl+M", ports::PredefinedItem::minimize},
    {"Window", "Zoom", "", ports::PredefinedItem::maximize},
    {"Window", "-", "", ports::PredefinedItem::separator},
    {"Window", "Close Window", "Ctrl+W", ports::PredefinedItem::close_window},
};

// Expects exactly two levels: every top item an enabled submenu, and every child an enabled
// predefined item whose accelerator is turned into its display text.
std::vector<Row> flatten(const ports::MenuNode& menu) {
  std::vector<Row> rows;
  for (const auto& sub : menu.items) {
    EXPECT_EQ(sub->kind, ports::MenuKind::submenu) << sub->text;
    EXPECT_TRUE(sub->enabled) << sub->text;
    for (const auto& item : sub->items) {
      EXPECT_EQ(item->kind, ports::MenuKind::predefined) << item->text;
      EXPECT_TRUE(item->enabled) << item->text;
      rows.push_back({sub->label(), item->is_separator() ? "-" : item->label(),
                      item->accelerator ? ports::format_accelerator(*item->accelerator) : "",
                      item->predefined});
    }
  }
  return rows;
}

ports::AboutInfo plomira_about() {
  ports::AboutInfo about;
  about.name = "Plomira";
  about.version = "0.1.4";
  return about;
}

TEST(DefaultMenu, MatchesTheStandardTableInOrder) {
  ports::MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  ASSERT_EQ(menu->kind, ports::MenuKind::menu);

  std::vector<std::string> titles;
  for (const auto& sub : menu->items) titles.push_back(sub->label());
  // Help is the sixth title but has no rows; it is checked separately at the end.
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Plomira", "File", "Edit", "View", "Window", "Help"}));

  const std::vector<Row> rows = flatten(*menu);
  // Stops before the loop if the counts differ, so indexing kExpected cannot run past its end.
  ASSERT_EQ(rows.size(), kExpected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Tags each failure with the row number and the expected label.
    SCOPED_TRACE("row " + std::to_string(i) + ": " + kExpected[i].label);
    EXPECT_EQ(rows[i].submenu, kExpected[i].submenu);
    EXPECT_EQ(rows[i].label, kExpected[i].label);
    EXPECT_EQ(rows[i].shortcut, kExpected[i].shortcut);
    EXPECT_EQ(rows[i].action, kExpected[i].action);
  }
  EXPECT_TRUE(menu->items.back()->items.empty()) << "Help has no items";
}

TEST(DefaultMenu, StoresMnemonicMarkersButShowsPlainLabels) {
  ports::MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  // Index 2 is Edit; counting its separator at 2, the items at 3, 4 and 6 are Cut, Copy and Select
  // All.
  const auto& edit = *menu->items[2];
  EXPECT_EQ(edit.items[3]->text, "Cu&t");
  EXPECT_EQ(edit.items[4]->text, "&Copy");
  EXPECT_EQ(edit.items[6]->text, "Select &All");
  EXPECT_EQ(menu->items[1]->items[0]->text, "C&lose Window");
  // A doubled ampersand is a literal one, and a single ampersand marks a mnemonic that is dropped
  // from the label.
  EXPECT_EQ(ports::strip_mnemonic("Fish && &Chips"), "Fish & Chips");
}

TEST(DefaultMenu, WindowAndHelpCarryTheirFixedIdentities) {
  ports::MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  // The Window and Help submenus are found by fixed ids, not by their position.
  const auto window = ports::find_item(*menu, kWindowSubmenuId);
  const auto help = ports::find_item(*menu, kHelpSubmenuId);
  ASSERT_TRUE(window);
  ASSERT_TRUE(help);
  EXPECT_EQ(window->label(), "Window");
  EXPECT_EQ(help->label(), "Help");

  // Every other object has its own id.
  std::vector<std::string> seen;
  // The lambda takes itself as an argument because a lambda cannot name itself to recurse; the
  // root's id is collected as well.
  const auto collect = [&](const auto& self, const ports::MenuNode& node) -> void {
    seen.push_back(node.id);
    for (const auto& child : node.items) self(self, *child);
  };
  collect(collect, *menu);
  // After sorting, any duplicate ids would sit next to each other, so adjacent_find finding
  // nothing means every id is unique.
  std::ranges::sort(seen);
  EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end());
}

TEST(DefaultMenu, AboutCarriesNameVersionAndNoCopyright) {
  ports::MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  // The first item of the first submenu is About.
  const auto& about = menu->items[0]->items[0];
  ASSERT_TRUE(about->about.has_value());
  EXPECT_EQ(about->about->name, "Plomira");
  EXPECT_EQ(about->about->version, "0.1.4");
  EXPECT_FALSE(about->about->copyright.has_value());
}

// Surrounding whitespace is trimmed from the process name, and a blank name leaves the bare words
// About, Hide and Quit.
TEST(DefaultMenu, ProcessNameIsTrimmedAndMayBeEmpty) {
  struct Case {
    std::string process_name, about, hide, quit;
  };
  for (const Case& c : std::vector<Case>{
           {"Plomira \t", "About Plomira", "Hide Plomira", "Quit Plomira"},
           {"", "About", "Hide", "Quit"},
           {"   ", "About", "Hide", "Quit"},
       }) {
    ports::MenuIds ids;
    const auto menu = build_default_menu(ids, c.process_name, plomira_about());
    const auto& app = *menu->items[0];
    // Indices 0, 4 and 7 are About, Hide and Quit in the kExpected order.
    EXPECT_EQ(app.items[0]->label(), c.about);
    EXPECT_EQ(app.items[4]->label(), c.hide);
    EXPECT_EQ(app.items[7]->label(), c.quit);
    EXPECT_EQ(app.label(), "Plomira") << "the title is the package name";
  }
}

}  // namespace
}  // namespace plomira::shell
