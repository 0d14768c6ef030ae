#include <gtest/gtest.h>

#include "shell/accelerator.hpp"
#include "shell/menu_node.hpp"

namespace plomira::shell {
namespace {

std::shared_ptr<MenuNode> node(MenuKind kind, std::string id) {
  auto n = std::make_shared<MenuNode>();
  n->kind = kind;
  n->id = std::move(id);
  return n;
}

TEST(MenuTree, InsertRefusesLoopsMenusAsItemsAndLeafContainers) {
  auto menu = node(MenuKind::menu, "m");
  auto outer = node(MenuKind::submenu, "outer");
  auto inner = node(MenuKind::submenu, "inner");
  auto leaf = node(MenuKind::normal, "leaf");
  ASSERT_TRUE(insert_item(*menu, outer, 0));
  ASSERT_TRUE(insert_item(*outer, inner, 0));
  ASSERT_TRUE(insert_item(*inner, leaf, 0));

  EXPECT_FALSE(insert_item(*inner, outer, 0)) << "loop through a child";
  EXPECT_FALSE(insert_item(*outer, outer, 0)) << "itself";
  EXPECT_FALSE(insert_item(*outer, menu, 0)) << "a menu is never an item";
  EXPECT_FALSE(insert_item(*leaf, node(MenuKind::normal, "x"), 0)) << "leaves hold nothing";
  EXPECT_FALSE(insert_item(*inner, node(MenuKind::normal, "x"), 5)) << "past the end";
  EXPECT_TRUE(insert_item(*inner, node(MenuKind::normal, "x"), 1)) << "at the end";

  EXPECT_EQ(find_item(*menu, "leaf"), leaf);
  EXPECT_EQ(find_item(*menu, "nope"), nullptr);
  EXPECT_TRUE(remove_item(*inner, *leaf));
  EXPECT_FALSE(remove_item(*inner, *leaf));
  EXPECT_EQ(remove_item_at(*inner, 0)->id, "x");
  EXPECT_EQ(remove_item_at(*inner, 0), nullptr);
}

TEST(Accelerator, ParsesModifierNamesAndKeys) {
  struct Case {
    std::string text;
    std::string shown;  // empty: refused
  };
  for (const Case& c : std::vector<Case>{
           {"CmdOrCtrl+Shift+Z", "Ctrl+Shift+Z"},
           {"CommandOrControl+q", "Ctrl+Q"},
           {"Cmd+Option+H", "Ctrl+Alt+H"},
           {"super+alt+ctrl+shift+F5", "Ctrl+Alt+Shift+Super+F5"},
           {"F11", "F11"},
           {"Ctrl+Plus", "Ctrl+Plus"},
           {"Alt+ArrowUp", "Alt+Up"},
           {"Ctrl+=", "Ctrl+="},
           {"Ctrl+Return", "Ctrl+Enter"},
           {"", ""},
           {"Ctrl+", ""},
           {"Ctrl", ""},
           {"Ctrl+Ctrl+A", ""},
           {"Ctrl+A+B", ""},
           {"Hyper+A", ""},
           {"F25", ""},
           {"Ctrl+é", ""},
       }) {
    const auto parsed = parse_accelerator(c.text);
    if (c.shown.empty()) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), "invalid accelerator \"" + c.text + "\"");
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(format_accelerator(*parsed), c.shown);
      EXPECT_EQ(parse_accelerator(format_accelerator(*parsed)), parsed) << "round trip";
    }
  }
}

}  // namespace
}  // namespace plomira::shell
