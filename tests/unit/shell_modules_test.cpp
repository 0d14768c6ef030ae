/*
 * Drives the shell's command modules through handle, with a recording menu host and a decoder that
 * always fails in place of the desktop. The ModulesTest fixture owns one ResourceTable that the
 * menu, image and resources modules all hand ids out of and look ids up in. That is why an image
 * id can reach a menu command, and why closing through the resources module removes ids of either
 * kind. Commands answer a JSON value or an error text, and the helpers ok and refused turn each
 * answer into an expectation without stopping the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ports/image_decoder.hpp"
#include "ports/menu_host.hpp"
#include "shell/menu/default_menu.hpp"
#include "shell/modules/image_module.hpp"
#include "shell/modules/menu_module.hpp"
#include "shell/modules/path_module.hpp"
#include "shell/modules/resources_module.hpp"

namespace plomira::shell {
namespace {

using nlohmann::json;

// Records what the menu module asks the desktop to show.
struct RecordingHost final : ports::MenuHost {
  bool is_main_thread() const override { return true; }
  std::vector<std::shared_ptr<ports::MenuNode>> bars;
  int refreshes = 0;
  std::vector<std::shared_ptr<ports::MenuNode>> popups;
  // Only the window labelled "main" exists. Any other label is reported as missing, which the
  // refusal cases see as "window other not found".
  bool show_menu_bar_impl(const std::string& label,
                          std::shared_ptr<ports::MenuNode> menu) override {
    if (label != "main") return false;
    bars.push_back(std::move(menu));
    return true;
  }
  // Counts redraw requests; ItemsChangeAndTheBarIsRedrawn expects exactly one per changed
  // property.
  void refresh_impl() override { ++refreshes; }
  Popup popup_impl(const std::string& label, std::shared_ptr<ports::MenuNode> menu,
                   std::optional<Point>) override {
    if (label != "main") return Popup::no_window;
    popups.push_back(std::move(menu));
    return Popup::shown;
  }
};

// Decoding is the desktop's; these tests only see that its answer and its limit travel through.
struct NoDecoder final : ports::ImageDecoder {
  std::size_t asked_limit = 0;
  std::expected<ports::Image, std::string> decode(std::span<const std::uint8_t>,
                                                  std::size_t max_pixels) override {
    // Keeps the pixel limit the module passes, then fails, so every decode ends in the module's
    // error path.
    asked_limit = max_pixels;
    return std::unexpected("the image could not be decoded");
  }
};

class ModulesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, not in this list's order. resources, host and decoder
  // are declared before the modules, so they exist when the modules receive them. Once set_host
  // runs, the first test finds the default menu already on the bar.
  ModulesTest()
      : decoder(std::make_shared<NoDecoder>()),
        menus({resources, decoder, "Plomira", about(), "main"}),
        images(resources, decoder),
        closer(resources) {
    menus.set_host(&host);
  }
  static ports::AboutInfo about() {
    ports::AboutInfo info;
    info.name = "Plomira";
    info.version = "0.1.4";
    return info;
  }
  // Every call carries "main" in both label fields and an empty grant list.
  CommandResult call(CommandModule& module, std::string_view command, const json& args) {
    const std::vector<config::GrantEntry> grants;
    return module.handle(command, CommandCall{command, args, {}, "main", "main", grants});
  }
  // On failure the expectation fails and null JSON comes back, so the test keeps going.
  json ok(CommandModule& module, std::string_view command, const json& args) {
    auto result = call(module, command, args);
    EXPECT_TRUE(result) << command << " " << args.dump() << ": " << result.error();
    return result ? *result : json();
  }
  // If the command wrongly succeeds, this records the failure and returns an empty string, which
  // matches no expected text.
  std::string refused(CommandModule& module, std::string_view command, const json& args) {
    auto result = call(module, command, args);
    EXPECT_FALSE(result) << command << " " << args.dump() << " gave "
                         << (result ? result->dump() : "");
    return result ? "" : result.error();
  }

  ResourceTable resources;
  RecordingHost host;
  std::shared_ptr<NoDecoder> decoder;
  MenuModule menus;
  ImageModule images;
  ResourcesModule closer;
};

TEST_F(ModulesTest, DefaultMenuIsShownUntilThePageInstallsItsOwn) {
  ASSERT_EQ(host.bars.size(), 1u);
  EXPECT_EQ(host.bars[0], menus.app_menu());
  EXPECT_TRUE(ports::find_item(*host.bars[0], kWindowSubmenuId));

  // "new" answers an array whose first element is the new resource id. An item can then be passed
  // as that id alone or as an [id, kind] pair; the submenu below uses both forms.
  const json item =
      ok(menus, "new",
         {{"kind", "MenuItem"},
          {"options", {{"id", "page-save"}, {"text", "&Save"}, {"accelerator", "CmdOrCtrl+S"}}}});
  const json check =
      ok(menus, "new", {{"kind", "Check"}, {"options", {{"text", "Grid"}, {"checked", true}}}});
  const json sub = ok(menus, "new",
                      {{"kind", "Submenu"},
                       {"options",
                        {{"text", "Planner"},
                         {"items", json::array({json::array({item[0], "MenuItem"}), check[0]})}}}});
  const json menu = ok(menus, "new", {{"kind", "Menu"}});
  ok(menus, "append",
     {{"rid", menu[0]}, {"kind", "Menu"}, {"items", json::array({sub[0], "Submenu"})}});
  const json previous = ok(menus, "set_as_app_menu", {{"rid", menu[0]}});

  ASSERT_EQ(host.bars.size(), 2u);
  const auto shown = host.bars.back();
  ASSERT_EQ(shown->items.size(), 1u);
  EXPECT_EQ(shown->items[0]->label(), "Planner");
  ASSERT_EQ(shown->items[0]->items.size(), 2u);
  EXPECT_EQ(shown->items[0]->items[0]->id, "page-save");
  // The CmdOrCtrl modifier is expected to format as Ctrl here.
  EXPECT_EQ(ports::format_accelerator(*shown->items[0]->items[0]->accelerator), "Ctrl+S");
  EXPECT_TRUE(shown->items[0]->items[1]->checked);
  // The answer's first element is an id usable with later commands. When the new menu is the
  // installed one, the second element must be the node id of the menu first put on the bar.
  EXPECT_EQ(previous[1], menus.app_menu() == shown ? json(host.bars[0]->id) : json());

  // The old default menu is still reachable through the id it was handed out under.
  const json items = ok(menus, "items", {{"rid", previous[0]}});
  // The default menu holds six top-level entries, and the window submenu is the fifth.
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(items[4][1], std::string(kWindowSubmenuId));
  // A second listing gives the same ids, so a node that already has an id is not given a new one.
  EXPECT_EQ(ok(menus, "items", {{"rid", previous[0]}}), items) << "ids are reused";
}

TEST_F(ModulesTest, ItemsChangeAndTheBarIsRedrawn) {
  const json item = ok(menus, "new", {{"kind", "Check"}, {"options", {{"text", "Grid"}}}});
  // Only the five setters below count: two of them change the accelerator, once to set it and once
  // to clear it. The getters in between add no redraw, which gives before + 5.
  const int before = host.refreshes;
  ok(menus, "set_text", {{"rid", item[0]}, {"kind", "Check"}, {"text", "Raster"}});
  ok(menus, "set_enabled", {{"rid", item[0]}, {"enabled", false}});
  ok(menus, "set_checked", {{"rid", item[0]}, {"checked", true}});
  ok(menus, "set_accelerator", {{"rid", item[0]}, {"accelerator", "Alt+G"}});
  EXPECT_EQ(ok(menus, "text", {{"rid", item[0]}}), "Raster");
  EXPECT_EQ(ok(menus, "is_enabled", {{"rid", item[0]}}), false);
  EXPECT_EQ(ok(menus, "is_checked", {{"rid", item[0]}}), true);
  ok(menus, "set_accelerator", {{"rid", item[0]}, {"accelerator", nullptr}});
  EXPECT_EQ(host.refreshes, before + 5);

  const json menu = ok(menus, "create_default", json::object());
  // "get" finds an entry by its item id, and the third element of the answer is the entry's kind.
  const json edit = ok(menus, "get", {{"rid", menu[0]}, {"id", kHelpSubmenuId}});
  EXPECT_EQ(edit[2], "Submenu");
  // Position 0 of the default menu is the application submenu, whose text is the name given to the
  // fixture.
  const json removed = ok(menus, "remove_at", {{"rid", menu[0]}, {"position", 0}});
  EXPECT_EQ(ok(menus, "text", {{"rid", removed[0]}}), "Plomira");
  // Past the end, remove_at answers null and reports no error.
  EXPECT_EQ(ok(menus, "remove_at", {{"rid", menu[0]}, {"position", 99}}), json());
  // Five entries remain after the removal, so position 5 is the end and insert appends the submenu
  // there.
  ok(menus, "insert", {{"rid", menu[0]}, {"items", removed[0]}, {"position", 5}});
  EXPECT_EQ(ok(menus, "items", {{"rid", menu[0]}}).back()[0], removed[0]);
  ok(menus, "remove", {{"rid", menu[0]}, {"item", json::array({removed[0], "Submenu"})}});
  EXPECT_EQ(ok(menus, "items", {{"rid", menu[0]}}).size(), 5u);

  ok(menus, "popup", {{"rid", menu[0]}, {"at", {{"x", 10}, {"y", 20}}}});
  EXPECT_EQ(host.popups.size(), 1u);
}

TEST_F(ModulesTest, BadMenuInputIsRefusedWithAText) {
  const json leaf = ok(menus, "new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  const json sub = ok(menus, "new", {{"kind", "Submenu"}, {"options", {{"text", "s"}}}});
  const json menu = ok(menus, "new", {{"kind", "Menu"}});
  // The image id lives in the same table as menu ids, so these cases can check that menu commands
  // reject an id of another kind.
  const json image =
      ok(images, "new", {{"rgba", json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}});
  struct Case {
    std::string command;
    json args;
    std::string text;
  };
  // Each text must match exactly. Insert refuses position 3 on an empty submenu; a position equal
  // to the count is accepted, as the previous test shows.
  for (const Case& c : std::vector<Case>{
           {"new", json::object(), "missing required argument \"kind\""},
           {"new", {{"kind", "Tray"}}, "unknown menu kind \"Tray\""},
           {"new", {{"kind", 7}}, "invalid type for argument \"kind\""},
           {"new",
            {{"kind", "MenuItem"}, {"options", {{"text", 5}}}},
            "invalid type for argument \"text\""},
           {"new",
            {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Nope"}}}},
            "invalid accelerator \"Ctrl+Nope\""},
           {"new",
            {{"kind", "Predefined"}, {"options", {{"item", "Explode"}}}},
            "unknown predefined item \"Explode\""},
           {"text", {{"rid", 9999}}, "resource id 9999 is not known as a menu object"},
           {"text", {{"rid", "1"}}, "invalid type for argument \"rid\""},
           {"text",
            {{"rid", image}},
            "resource id " + image.dump() + " is not known as a menu object"},
           {"text", {{"rid", menu[0]}}, "a Menu has no text, state or shortcut"},
           {"set_checked",
            {{"rid", leaf[0]}, {"checked", true}},
            "resource id " + leaf[0].dump() + " is not a Check"},
           {"set_enabled",
            {{"rid", leaf[0]}, {"enabled", "yes"}},
            "invalid type for argument \"enabled\""},
           {"text",
            {{"rid", leaf[0]}, {"kind", "Submenu"}},
            "resource id " + leaf[0].dump() + " is not a Submenu"},
           {"append",
            {{"rid", leaf[0]}, {"items", sub[0]}},
            "only a Menu or a Submenu holds items"},
           {"append",
            {{"rid", sub[0]}, {"items", sub[0]}},
            "a submenu cannot hold itself or a menu that holds it"},
           {"append", {{"rid", sub[0]}, {"items", menu[0]}}, "a menu cannot be an item of a menu"},
           {"append", {{"rid", sub[0]}}, "missing required argument \"items\""},
           {"insert",
            {{"rid", sub[0]}, {"items", leaf[0]}, {"position", -1}},
            "argument \"position\" must be a whole number of 0 or more"},
           {"insert",
            {{"rid", sub[0]}, {"items", leaf[0]}, {"position", 3}},
            "position 3 is past the end (0 items)"},
           {"remove", {{"rid", sub[0]}, {"item", leaf[0]}}, "the item is not in this menu"},
           {"set_as_app_menu", {{"rid", sub[0]}}, "only a Menu can be the application menu"},
           {"set_as_window_menu",
            {{"rid", menu[0]}, {"window", "other"}},
            "window other not found"},
           {"popup", {{"rid", menu[0]}, {"window", "other"}}, "window other not found"},
           {"popup",
            {{"rid", menu[0]}, {"at", "here"}},
            "argument \"at\" must be {x, y} or [x, y]"},
           {"set_icon",
            {{"rid", leaf[0]}, {"icon", image}},
            "resource id " + leaf[0].dump() + " is not a Icon"},
       }) {
    EXPECT_EQ(refused(menus, c.command, c.args), c.text) << c.command << " " << c.args.dump();
  }
}

// Sharing a submenu twice per level makes a menu of 2^14 entries from 15 submenus: too much to
// draw and search on every key press once it is on screen.
TEST_F(ModulesTest, AMenuOnScreenStaysSmallEnoughToDrawAndSearch) {
  // The innermost submenu holds one plain item. Each of the 14 levels wraps the previous submenu
  // twice, which gives 2^14 = 16384 leaves, over the 10000 limit, while 2^13 = 8192 would stay
  // under it.
  json sub = ok(menus, "new", {{"kind", "Submenu"}, {"options", {{"text", "s"}}}});
  ok(menus, "append", {{"rid", sub[0]}, {"items", ok(menus, "new", {{"kind", "MenuItem"}})[0]}});
  for (int level = 0; level < 14; ++level) {
    sub = ok(menus, "new",
             {{"kind", "Submenu"}, {"options", {{"items", json::array({sub[0], sub[0]})}}}});
  }
  // The empty bar is installed first so the test can show that a refused append neither changes it
  // nor redraws it.
  const json bar = ok(menus, "new", {{"kind", "Menu"}});
  ok(menus, "set_as_app_menu", {{"rid", bar[0]}});
  const std::size_t drawn = host.bars.size();
  EXPECT_EQ(
      refused(menus, "append", {{"rid", bar[0]}, {"items", json::array({json::array({sub[0]})})}}),
      "the menu has more than 10000 entries");
  EXPECT_EQ(ok(menus, "items", {{"rid", bar[0]}}), json::array());
  EXPECT_EQ(host.bars.size(), drawn);

  // "new" accepts the oversized submenu inside a menu that is not shown. The size check falls on
  // installing it as the app or window menu and on opening it as a popup.
  const json other =
      ok(menus, "new", {{"kind", "Menu"}, {"options", {{"items", json::array({sub[0]})}}}});
  EXPECT_EQ(refused(menus, "set_as_app_menu", {{"rid", other[0]}}),
            "the menu has more than 10000 entries");
  EXPECT_EQ(refused(menus, "set_as_window_menu", {{"rid", other[0]}}),
            "the menu has more than 10000 entries");
  EXPECT_EQ(refused(menus, "popup", {{"rid", other[0]}}), "the menu has more than 10000 entries");
  EXPECT_EQ(menus.app_menu()->items.size(), 0u);

  // Walks over it stay cheap: the same submenu is searched once.
  EXPECT_EQ(ok(menus, "get", {{"rid", other[0]}, {"id", "nowhere"}}), json());
}

TEST_F(ModulesTest, PopupWithoutAPlaceOpensAtThePointerOrSaysItDidNot) {
  const json menu = ok(menus, "new", {{"kind", "Menu"}});
  // Without "at" the host receives the menu and the command answers null.
  EXPECT_EQ(ok(menus, "popup", {{"rid", menu[0]}}), json());
  EXPECT_EQ(host.popups.size(), 1u);
  EXPECT_EQ(refused(menus, "popup", {{"rid", menu[0]}, {"window", "other"}}),
            "window other not found");
  // A point a billion pixels above the window is refused with its own text.
  EXPECT_EQ(refused(menus, "popup", {{"rid", menu[0]}, {"at", {{"x", 0}, {"y", -1e9}}}}),
            "argument \"at\" is off the window by too far");
}

TEST_F(ModulesTest, IconItemsTakeImagesInEveryForm) {
  const json image =
      ok(images, "new", {{"rgba", json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}});
  const json icon =
      ok(menus, "new", {{"kind", "Icon"}, {"options", {{"text", "Pin"}, {"icon", image}}}});
  // An inline object of 8 bytes for 2 by 1 pixels is taken directly as the icon, and null removes
  // the icon.
  ok(menus, "set_icon",
     {{"rid", icon[0]},
      {"icon", {{"rgba", json::array({0, 0, 0, 0, 9, 9, 9, 9})}, {"width", 2}, {"height", 1}}}});
  ok(menus, "set_icon", {{"rid", icon[0]}, {"icon", nullptr}});
  // A byte array goes to the decoder, which always fails here. Its error text comes back
  // unchanged, and the limit it was given must be kMaxImagePixels.
  EXPECT_EQ(
      refused(menus, "set_icon", {{"rid", icon[0]}, {"icon", json::array({137, 80, 78, 71})}}),
      "the image could not be decoded");
  EXPECT_EQ(decoder->asked_limit, kMaxImagePixels);
  // A string is read as a file path, and a missing file gets its own text.
  EXPECT_EQ(refused(menus, "set_icon", {{"rid", icon[0]}, {"icon", "/no/such/file.png"}}),
            "no image file at \"/no/such/file.png\"");
  // Any other JSON type, here a boolean, is refused with a text listing the accepted forms.
  EXPECT_EQ(refused(menus, "set_icon", {{"rid", icon[0]}, {"icon", true}}),
            "an image is an image id, a file path, an array of bytes or {rgba, width, height}");
}

TEST_F(ModulesTest, ImagesAndResources) {
  // Four bytes per pixel, so 2 by 1 pixels need exactly these 8 values.
  const json rgba = json::array({255, 0, 0, 255, 0, 255, 0, 128});
  const json image = ok(images, "new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(ok(images, "size", {{"rid", image}}), (json{{"width", 2}, {"height", 1}}));
  // The pixels stay bytes on their way out; the bridge writes them as this array.
  EXPECT_EQ(ok(images, "rgba", {{"rid", image}}), json::binary({255, 0, 0, 255, 0, 255, 0, 128}));

  struct Case {
    std::string command;
    json args;
    std::string text;
  };
  // 3 by 1 pixels need 3 × 1 × 4 = 12 bytes against the 8 given. The zero-width and
  // 100000-by-100000 cases (10^10 pixels) also mismatch the 8 bytes, yet expect their own texts,
  // so the size checks come before the byte count.
  for (const Case& c : std::vector<Case>{
           {"new",
            {{"rgba", rgba}, {"width", 3}, {"height", 1}},
            "argument \"rgba\" holds 8 bytes; 3 by 1 pixels need 12"},
           {"new",
            {{"rgba", json::array({256, 0, 0, 0})}, {"width", 1}, {"height", 1}},
            "argument \"rgba\" must hold bytes (integers 0 to 255)"},
           {"new",
            {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
            "invalid type for argument \"rgba\""},
           {"new",
            {{"rgba", rgba}, {"width", 0}, {"height", 1}},
            "an image needs a width and a height above 0"},
           {"new",
            {{"rgba", rgba}, {"width", 100000}, {"height", 100000}},
            "the image is larger than 16777216 pixels"},
           {"new", {{"rgba", rgba}, {"height", 1}}, "missing required argument \"width\""},
           {"from_bytes", json::object(), "missing required argument \"bytes\""},
           {"from_bytes", {{"bytes", json::array({1, 2, 3})}}, "the image could not be decoded"},
           {"from_path", {{"path", 5}}, "invalid type for argument \"path\""},
           {"size", {{"rid", 4242}}, "resource id 4242 is not known as an image"},
       }) {
    EXPECT_EQ(refused(images, c.command, c.args), c.text) << c.command << " " << c.args.dump();
  }

  // Closing removes the id from the shared table: the image module no longer knows it, and a
  // second close is refused rather than ignored.
  ok(closer, "close", {{"rid", image}});
  EXPECT_EQ(refused(images, "size", {{"rid", image}}),
            "resource id " + image.dump() + " is not known as an image");
  EXPECT_EQ(refused(closer, "close", {{"rid", image}}),
            "resource id " + image.dump() + " is not known");
  EXPECT_EQ(refused(closer, "close", json::object()), "missing required argument \"rid\"");

  // Closing a menu object's id lets the page go; the menu itself stays where it is installed.
  const json items = ok(menus, "items", {{"rid", ok(menus, "create_default", json::object())[0]}});
  // items[0][0] is the id of the first default entry. Once it is closed, a text query on it fails.
  ok(closer, "close", {{"rid", items[0][0]}});
  EXPECT_FALSE(call(menus, "text", {{"rid", items[0][0]}}));
}

TEST_F(ModulesTest, PathCommands) {
  // The identifier given here is what resolved app folders end in.
  PathModule paths("example.plomira.planner", "/opt/Plomira.app/Contents/MacOS");
  // setenv changes the environment of the whole process, and nothing undoes it after this test.
  setenv("HOME", "/home/ann", 1);
  setenv("XDG_DATA_HOME", "/home/ann/.local/share", 1);
  // Numeric 14 and the name "AppData" both resolve to XDG_DATA_HOME plus the identifier. A
  // relative path given with either is normalised, so "db/../notes.json" becomes "notes.json".
  EXPECT_EQ(ok(paths, "resolve_directory", {{"directory", 14}}),
            "/home/ann/.local/share/example.plomira.planner");
  EXPECT_EQ(
      ok(paths, "resolve_directory", {{"directory", "AppData"}, {"path", "db/../notes.json"}}),
      "/home/ann/.local/share/example.plomira.planner/notes.json");
  // These helpers work on text alone: ".." drops the part before it, extname returns the extension
  // without its dot, and basename removes a given ending.
  EXPECT_EQ(ok(paths, "join", {{"paths", {"a", "b", "../c"}}}), "a/c");
  EXPECT_EQ(ok(paths, "normalize", {{"path", "/a//b/./c/.."}}), "/a/b");
  EXPECT_EQ(ok(paths, "resolve", {{"paths", {"/x", "y"}}}), "/x/y");
  EXPECT_EQ(ok(paths, "dirname", {{"path", "/a/b.txt"}}), "/a");
  EXPECT_EQ(ok(paths, "extname", {{"path", "/a/b.txt"}}), "txt");
  EXPECT_EQ(ok(paths, "basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
  EXPECT_EQ(ok(paths, "is_absolute", {{"path", "a"}}), false);

  EXPECT_EQ(refused(paths, "resolve_directory", {{"directory", 99}}), "unknown base directory 99");
  EXPECT_EQ(refused(paths, "resolve_directory", json::object()),
            "missing required argument \"directory\"");
  // A fractional number is not taken as a directory number; it is refused as unknown, with its
  // value printed.
  EXPECT_EQ(refused(paths, "resolve_directory", {{"directory", 1.5}}),
            "unknown base directory 1.5");
  EXPECT_EQ(refused(paths, "join", {{"paths", {"a", 1}}}), "invalid type for argument \"paths\"");
  // The root has no parent, so dirname refuses it instead of answering "/".
  EXPECT_EQ(refused(paths, "dirname", {{"path", "/"}}), "the path \"/\" has no parent directory");
  EXPECT_EQ(refused(paths, "basename", {{"path", "/a"}, {"ext", 3}}),
            "invalid type for argument \"ext\"");
}

}  // namespace
}  // namespace plomira::shell
