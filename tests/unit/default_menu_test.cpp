#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/menu/default_menu.hpp"

namespace plomira::shell {
namespace {

struct Row {
  std::string submenu;
  std::string label;     // "-" for a separator
  std::string shortcut;  // display form; empty: none
  PredefinedItem action;
};

// The standard menu as the user sees it, Command mapped to Control and Toggle Full Screen to F11.
const std::vector<Row> kExpected = {
    {"Plomira", "About Plomira", "", PredefinedItem::about},
    {"Plomira", "-", "", PredefinedItem::separator},
    {"Plomira", "Services", "", PredefinedItem::services},
    {"Plomira", "-", "", PredefinedItem::separator},
    {"Plomira", "Hide Plomira", "Ctrl+H", PredefinedItem::hide},
    {"Plomira", "Hide Others", "Ctrl+Alt+H", PredefinedItem::hide_others},
    {"Plomira", "-", "", PredefinedItem::separator},
    {"Plomira", "Quit Plomira", "Ctrl+Q", PredefinedItem::quit},
    {"File", "Close Window", "Ctrl+W", PredefinedItem::close_window},
    {"Edit", "Undo", "Ctrl+Z", PredefinedItem::undo},
    {"Edit", "Redo", "Ctrl+Shift+Z", PredefinedItem::redo},
    {"Edit", "-", "", PredefinedItem::separator},
    {"Edit", "Cut", "Ctrl+X", PredefinedItem::cut},
    {"Edit", "Copy", "Ctrl+C", PredefinedItem::copy},
    {"Edit", "Paste", "Ctrl+V", PredefinedItem::paste},
    {"Edit", "Select All", "Ctrl+A", PredefinedItem::select_all},
    {"View", "Toggle Full Screen", "F11", PredefinedItem::fullscreen},
    {"Window", "Minimize", "Ctrl+M", PredefinedItem::minimize},
    {"Window", "Zoom", "", PredefinedItem::maximize},
    {"Window", "-", "", PredefinedItem::separator},
    {"Window", "Close Window", "Ctrl+W", PredefinedItem::close_window},
};

std::vector<Row> flatten(const MenuNode& menu) {
  std::vector<Row> rows;
  for (const auto& sub : menu.items) {
    EXPECT_EQ(sub->kind, MenuKind::submenu) << sub->text;
    EXPECT_TRUE(sub->enabled) << sub->text;
    for (const auto& item : sub->items) {
      EXPECT_EQ(item->kind, MenuKind::predefined) << item->text;
      EXPECT_TRUE(item->enabled) << item->text;
      rows.push_back({sub->label(), item->is_separator() ? "-" : item->label(),
                      item->accelerator ? format_accelerator(*item->accelerator) : "",
                      item->predefined});
    }
  }
  return rows;
}

AboutInfo plomira_about() {
  AboutInfo about;
  about.name = "Plomira";
  about.version = "0.1.4";
  return about;
}

TEST(DefaultMenu, MatchesTheStandardTableInOrder) {
  MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  ASSERT_EQ(menu->kind, MenuKind::menu);

  std::vector<std::string> titles;
  for (const auto& sub : menu->items) titles.push_back(sub->label());
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Plomira", "File", "Edit", "View", "Window", "Help"}));

  const std::vector<Row> rows = flatten(*menu);
  ASSERT_EQ(rows.size(), kExpected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + ": " + kExpected[i].label);
    EXPECT_EQ(rows[i].submenu, kExpected[i].submenu);
    EXPECT_EQ(rows[i].label, kExpected[i].label);
    EXPECT_EQ(rows[i].shortcut, kExpected[i].shortcut);
    EXPECT_EQ(rows[i].action, kExpected[i].action);
  }
  EXPECT_TRUE(menu->items.back()->items.empty()) << "Help has no items";
}

TEST(DefaultMenu, StoresMnemonicMarkersButShowsPlainLabels) {
  MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  const auto& edit = *menu->items[2];
  EXPECT_EQ(edit.items[3]->text, "Cu&t");
  EXPECT_EQ(edit.items[4]->text, "&Copy");
  EXPECT_EQ(edit.items[6]->text, "Select &All");
  EXPECT_EQ(menu->items[1]->items[0]->text, "C&lose Window");
  EXPECT_EQ(strip_mnemonic("Fish && &Chips"), "Fish & Chips");
}

TEST(DefaultMenu, WindowAndHelpCarryTheirFixedIdentities) {
  MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  const auto window = find_item(*menu, kWindowSubmenuId);
  const auto help = find_item(*menu, kHelpSubmenuId);
  ASSERT_TRUE(window);
  ASSERT_TRUE(help);
  EXPECT_EQ(window->label(), "Window");
  EXPECT_EQ(help->label(), "Help");

  // Every other object has its own id.
  std::vector<std::string> seen;
  const auto collect = [&](const auto& self, const MenuNode& node) -> void {
    seen.push_back(node.id);
    for (const auto& child : node.items) self(self, *child);
  };
  collect(collect, *menu);
  std::ranges::sort(seen);
  EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end());
}

TEST(DefaultMenu, AboutCarriesNameVersionAndNoCopyright) {
  MenuIds ids;
  const auto menu = build_default_menu(ids, "Plomira", plomira_about());
  const auto& about = menu->items[0]->items[0];
  ASSERT_TRUE(about->about.has_value());
  EXPECT_EQ(about->about->name, "Plomira");
  EXPECT_EQ(about->about->version, "0.1.4");
  EXPECT_FALSE(about->about->copyright.has_value());
}

TEST(DefaultMenu, ProcessNameIsTrimmedAndMayBeEmpty) {
  struct Case {
    std::string process_name, about, hide, quit;
  };
  for (const Case& c : std::vector<Case>{
           {"Plomira \t", "About Plomira", "Hide Plomira", "Quit Plomira"},
           {"", "About", "Hide", "Quit"},
           {"   ", "About", "Hide", "Quit"},
       }) {
    MenuIds ids;
    const auto menu = build_default_menu(ids, c.process_name, plomira_about());
    const auto& app = *menu->items[0];
    EXPECT_EQ(app.items[0]->label(), c.about);
    EXPECT_EQ(app.items[4]->label(), c.hide);
    EXPECT_EQ(app.items[7]->label(), c.quit);
    EXPECT_EQ(app.label(), "Plomira") << "the title is the package name";
  }
}

}  // namespace
}  // namespace plomira::shell
