/*
 * Tests WindowEvents and OpenWindows. The WindowEventsTest fixture has the EventBus's sender store
 * each script in scripts_. It registers a listener on window "main" for every window event, and
 * heard() parses the stored scripts back into "event payload" lines. The tests show which reports
 * are dropped as repeats, how drag positions are scaled, when a close request is held, and that
 * OpenWindows calls its exit callback only for the last window to close outside closing_all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/window/open_windows.hpp"
#include "shell/window/window_events.hpp"

namespace plomira::shell {
namespace {

using ports::PhysicalPosition;
using ports::PhysicalSize;
using ports::Theme;

// A page in the window "main" that listens to every window event: what it hears, in order.
class WindowEventsTest : public ::testing::Test {
 protected:
  // Every event is registered before opened(1.0), which sets the starting scale, so a later
  // scale_changed(1.0) is no change.
  WindowEventsTest() {
    for (std::string_view event :
         {window_events::resized, window_events::moved, window_events::focused,
          window_events::blurred, window_events::scale_factor_changed, window_events::theme_changed,
          window_events::destroyed, window_events::drag_enter, window_events::drag_over,
          window_events::drag_drop, window_events::drag_leave}) {
      listen(event);
    }
    window_.opened(1.0);
  }

  void listen(std::string_view event) {
    // Each call adds one listener for the given event on window "main", from web view "main" with
    // handler 1.
    bus_.listen(std::string(event), EventTarget::window("main"), "main", 1);
  }

  // "event payload" per delivery, and forgets them.
  std::vector<std::string> heard() {
    std::vector<std::string> out;
    for (const std::string& script : scripts_) {
      // Each script holds the message as JSON between the first ", " and the final character. For
      // example, "f(x, {...})" gives "{...}": substr drops the two separator characters and the
      // last one.
      const auto open = script.find(", ");
      const auto message = nlohmann::json::parse(script.substr(open + 2, script.size() - open - 3));
      // nlohmann's default object keeps keys sorted, so payloads print as {"height":…,"width":…}
      // whatever order they were built in.
      out.push_back(message["event"].get<std::string>() + " " + message["payload"].dump());
    }
    // Clearing makes each call report only what arrived since the previous call.
    scripts_.clear();
    return out;
  }

  // Declared before bus_, whose sender lambda writes here. bus_ in turn is declared before
  // window_, which is built from it, because members are initialised in declaration order.
  std::vector<std::string> scripts_;
  EventBus bus_{
      [this](std::string_view, const std::string& script) { scripts_.push_back(script); }};
  WindowEvents window_{bus_, "main", Theme::light};
};

TEST_F(WindowEventsTest, RepeatedReportsReachThePageOnce) {
  // The first report sends both resize and move, and the identical second one sends nothing. Of
  // the next two, one changes only x (move only) and the other only the size (resize only).
  window_.configured({800, 600}, {10, 20});
  window_.configured({800, 600}, {10, 20});
  window_.configured({800, 600}, {30, 20});
  window_.configured({1024, 700}, {30, 20});
  // A scale of 1.0 equals the scale set by opened(1.0), so nothing is sent; the first 2.0 is sent
  // once with its size.
  window_.scale_changed(1.0, {800, 600});
  window_.scale_changed(2.0, {1600, 1200});
  window_.scale_changed(2.0, {1600, 1200});
  // Light is the starting theme, so only the switch to dark is sent, and the repeated dark is
  // dropped.
  window_.theme_changed(Theme::light);
  window_.theme_changed(Theme::dark);
  window_.theme_changed(Theme::dark);
  EXPECT_EQ(heard(),
            (std::vector<std::string>{
                R"(plomira://resize {"height":600,"width":800})",
                R"(plomira://move {"x":10,"y":20})",
                R"(plomira://move {"x":30,"y":20})",
                R"(plomira://resize {"height":700,"width":1024})",
                R"(plomira://scale-change {"scaleFactor":2.0,"size":{"height":1200,"width":1600}})",
                R"(plomira://theme-changed "dark")",
            }));
}

TEST_F(WindowEventsTest, FocusDragsAndTheEndAreReportedAsTheyCome) {
  window_.focus_changed(true);
  window_.focus_changed(false);
  // Positions are multiplied by the scale factor: (10, 5) at 2.0 becomes x 20.0, y 10.0, and (11,
  // 6) becomes 22.0, 12.0.
  window_.drag_entered({"/tmp/a.txt"}, 10, 5, 2.0);
  window_.drag_moved(11, 6, 2.0);
  window_.dropped({"/tmp/a.txt"}, 11, 6, 2.0);
  window_.drag_left();
  window_.destroyed();
  EXPECT_EQ(heard(),
            (std::vector<std::string>{
                "plomira://focus null",
                "plomira://blur null",
                R"(plomira://drag-enter {"paths":["/tmp/a.txt"],"position":{"x":20.0,"y":10.0}})",
                R"(plomira://drag-over {"position":{"x":22.0,"y":12.0}})",
                R"(plomira://drag-drop {"paths":["/tmp/a.txt"],"position":{"x":22.0,"y":12.0}})",
                "plomira://drag-leave null",
                "plomira://destroyed null",
            }));
}

TEST_F(WindowEventsTest, TheCloseRequestIsHeldOnlyWhileThePageListens) {
  // With no close-requested listener the request is not held, and nothing is sent.
  EXPECT_FALSE(window_.close_requested());
  EXPECT_TRUE(heard().empty());

  // Another window's listener does not hold this one.
  bus_.listen(std::string(window_events::close_requested), EventTarget::window("other"), "main", 2);
  EXPECT_FALSE(window_.close_requested());

  listen(window_events::close_requested);
  EXPECT_TRUE(window_.close_requested());
  EXPECT_EQ(heard(), std::vector<std::string>{"plomira://close-requested null"});

  // A page that loads anew has lost its listener: the window closes again.
  bus_.forget_webview("main");
  EXPECT_FALSE(window_.close_requested());
}

TEST(OpenWindows, TheLastWindowToGoEndsTheProgramOnce) {
  int exits = 0;
  // The callback counts how many times the program would be ended.
  OpenWindows windows([&] { ++exits; });
  windows.opened("main");
  windows.opened("about");
  windows.closed("about");
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(windows.contains("main"));
  windows.closed("main");
  EXPECT_EQ(exits, 1);
  // A second report of the same end raises nothing more.
  windows.closed("main");
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(windows.labels().empty());
}

TEST(OpenWindows, WindowsTakenDownWithTheLoopRaiseNothing) {
  int exits = 0;
  OpenWindows windows([&] { ++exits; });
  windows.opened("main");
  // After closing_all, closes that empty the set do not call the exit callback.
  windows.closing_all();
  windows.closed("main");
  EXPECT_EQ(exits, 0);
}

}  // namespace
}  // namespace plomira::shell
