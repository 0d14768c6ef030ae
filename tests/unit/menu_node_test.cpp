/*
 * Unit tests for the menu tree and accelerator text. Trees are built from shared MenuNode
 * pointers, and insert_item must refuse cycles, menus as children, leaf parents and out-of-range
 * positions. Lookups and size checks must look at a submenu shared many times only once, and a
 * very deep chain must be freed without overflowing the stack. Accelerators must parse to a form
 * that formats and parses back unchanged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ports/accelerator.hpp"
#include "ports/menu_node.hpp"

namespace plomira::shell {
namespace {

// Sets only kind and id; every other field keeps its default.
std::shared_ptr<ports::MenuNode> node(ports::MenuKind kind, std::string id) {
  auto n = std::make_shared<ports::MenuNode>();
  n->kind = kind;
  n->id = std::move(id);
  return n;
}

TEST(MenuTree, InsertRefusesLoopsMenusAsItemsAndLeafContainers) {
  auto menu = node(ports::MenuKind::menu, "m");
  auto outer = node(ports::MenuKind::submenu, "outer");
  auto inner = node(ports::MenuKind::submenu, "inner");
  auto leaf = node(ports::MenuKind::normal, "leaf");
  ASSERT_TRUE(ports::insert_item(*menu, outer, 0));
  ASSERT_TRUE(ports::insert_item(*outer, inner, 0));
  ASSERT_TRUE(ports::insert_item(*inner, leaf, 0));

  // inner already lies below outer, so putting outer under inner would close a cycle through a
  // grandchild; the test expects it refused.
  EXPECT_FALSE(ports::insert_item(*inner, outer, 0)) << "loop through a child";
  EXPECT_FALSE(ports::insert_item(*outer, outer, 0)) << "itself";
  EXPECT_FALSE(ports::insert_item(*outer, menu, 0)) << "a menu is never an item";
  EXPECT_FALSE(ports::insert_item(*leaf, node(ports::MenuKind::normal, "x"), 0))
      << "leaves hold nothing";
  // inner holds one item here, so 1 is the end and 5 lies beyond it; positions from 0 up to the
  // item count are accepted.
  EXPECT_FALSE(ports::insert_item(*inner, node(ports::MenuKind::normal, "x"), 5)) << "past the end";
  EXPECT_TRUE(ports::insert_item(*inner, node(ports::MenuKind::normal, "x"), 1)) << "at the end";

  EXPECT_EQ(ports::find_item(*menu, "leaf"), leaf);
  EXPECT_EQ(ports::find_item(*menu, "nope"), nullptr);
  // Removal by reference works once; the second call finds nothing and returns false.
  // remove_item_at likewise returns the removed node, then nullptr once inner is empty.
  EXPECT_TRUE(ports::remove_item(*inner, *leaf));
  EXPECT_FALSE(ports::remove_item(*inner, *leaf));
  EXPECT_EQ(ports::remove_item_at(*inner, 0)->id, "x");
  EXPECT_EQ(ports::remove_item_at(*inner, 0), nullptr);
}

// A submenu sits twice in its parent, which sits twice in its own, 40 levels up: 2^40 paths
// through 41 distinct submenus. Walks look at each submenu once.
TEST(MenuTree, SharedSubmenusAreWalkedOnce) {
  auto bottom = node(ports::MenuKind::submenu, "level-0");
  ASSERT_TRUE(ports::insert_item(*bottom, node(ports::MenuKind::normal, "leaf"), 0));
  auto top = bottom;
  for (int level = 1; level <= 40; ++level) {
    auto parent = node(ports::MenuKind::submenu, "level-" + std::to_string(level));
    ASSERT_TRUE(ports::insert_item(*parent, top, 0));
    ASSERT_TRUE(ports::insert_item(*parent, top, 1));
    top = parent;
  }
  // A walk that followed every path would make 2^40 visits and miss the one-second bound; 41
  // submenus take almost no time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ports::find_item(*top, "leaf")->id, "leaf");
  EXPECT_EQ(ports::find_item(*top, "nowhere"), nullptr);
  EXPECT_TRUE(holds(*top, *bottom));
  EXPECT_FALSE(ports::insert_item(*bottom, top, 0)) << "still no loops";
  // Both limits are exceeded here, with 41 levels and 2^40 entries, and the depth error is the one
  // reported.
  EXPECT_EQ(ports::check_shown_menu_size(*top).error(), "the menu nests deeper than 32 levels");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // Shallow but wide through sharing: 2^20 entries from 21 submenus.
  auto wide = node(ports::MenuKind::submenu, "w");
  ASSERT_TRUE(ports::insert_item(*wide, node(ports::MenuKind::normal, "x"), 0));
  for (int level = 0; level < 20; ++level) {
    auto parent = node(ports::MenuKind::submenu, "w" + std::to_string(level));
    ASSERT_TRUE(ports::insert_item(*parent, wide, 0));
    ASSERT_TRUE(ports::insert_item(*parent, wide, 1));
    wide = parent;
  }
  // Twenty-one levels stay within the depth limit of 32, so the entry limit decides: 2^20 =
  // 1,048,576 shown entries exceed 10000, though only 21 submenus exist.
  EXPECT_EQ(ports::check_shown_menu_size(*wide).error(), "the menu has more than 10000 entries");
}

TEST(MenuTree, AChainOfAMillionSubmenusIsFreedWithoutRecursion) {
  auto top = node(ports::MenuKind::submenu, "0");
  ports::MenuNode* bottom = top.get();
  for (int i = 1; i < 1000000; ++i) {
    auto next = node(ports::MenuKind::submenu, "");
    bottom->items.push_back(next);
    bottom = next.get();
  }
  // A million levels nest far past the 32-level limit, so the size check refuses the chain.
  EXPECT_FALSE(ports::check_shown_menu_size(*top));
  // Releasing the last owner frees a million nested nodes; this only passes if the release does
  // not use one stack frame per level.
  top.reset();  // no stack overflow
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
    const auto parsed = ports::parse_accelerator(c.text);
    if (c.shown.empty()) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), "invalid accelerator \"" + c.text + "\"");
    } else {
      ASSERT_TRUE(parsed) << c.text;
      // CmdOrCtrl, CommandOrControl and Cmd become Ctrl, Option becomes Alt, and modifiers print
      // in the order Ctrl, Alt, Shift, Super; ArrowUp and Return print as Up and Enter.
      EXPECT_EQ(ports::format_accelerator(*parsed), c.shown);
      // The canonical spelling must parse back to an equal accelerator.
      EXPECT_EQ(ports::parse_accelerator(ports::format_accelerator(*parsed)), parsed)
          << "round trip";
    }
  }
}

}  // namespace
}  // namespace plomira::shell
