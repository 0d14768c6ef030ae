"""The application menu of the real program: its bar, shortcuts that the page sees first, Quit,
Close Window, the Edit actions and About."""
import os
import shutil
import time
import urllib.parse

import harness
from harness.accessibility import AccessibilityBus

HERE = os.path.dirname(os.path.abspath(__file__))


class MenuKeysTest(harness.ProgramTest):
    PORT = "menu-keys"

    def start_loaded(self):
        program = self.start("keys")
        window = program.window()
        self.host.wait_for_request("GET /report?event=loaded")
        time.sleep(0.5)
        return program, window

    def click_band(self, window, band):
        """Clicks the page's control in the given 100-pixel band (below the menu bar)."""
        x, y, _, _ = self.display.geometry(window)
        self.display.run("xdotool", "mousemove", str(x + 300), str(y + 80 + 100 * band), "click", "1")
        time.sleep(0.3)

    def key(self, *keys):
        for k in keys:
            self.display.run("xdotool", "key", k)
            time.sleep(0.15)

    def assert_ends_with_status_0(self, program):
        status, _, err = program.wait(30)
        self.assertEqual(status, 0, err)

    def test_control_q_quits_with_status_0(self):
        program, window = self.start_loaded()
        self.click_band(window, 0)  # the page has the focus
        self.key("ctrl+q")
        self.assert_ends_with_status_0(program)

    def test_the_page_sees_a_shortcut_first_and_may_keep_it(self):
        program, window = self.start_loaded()
        self.click_band(window, 2)
        self.key("ctrl+q")
        self.host.wait_for_request("GET /report?event=swallowed&value=q")
        self.key("ctrl+w")
        self.host.wait_for_request("GET /report?event=swallowed&value=w")
        time.sleep(1.0)
        self.assertIsNone(program.process.poll(), "a key the page consumed reached the menu")
        self.assertEqual(program.window(), window)
        self.click_band(window, 0)  # a field that keeps nothing
        self.key("ctrl+q")
        self.assert_ends_with_status_0(program)

    def test_control_w_closes_the_window_and_ends_the_program(self):
        program, window = self.start_loaded()
        self.click_band(window, 1)
        self.key("ctrl+w")
        self.assert_ends_with_status_0(program)

    def test_copy_and_paste_with_the_shortcuts(self):
        program, window = self.start_loaded()
        self.click_band(window, 0)
        self.key("ctrl+a", "ctrl+c")
        self.click_band(window, 1)
        self.key("ctrl+v")
        self.host.wait_for_request("GET /report?event=target&value=plomira-copied-text")

    def test_copy_and_paste_from_the_edit_menu(self):
        program, window = self.start_loaded()
        self.click_band(window, 0)
        self.key("ctrl+a")
        # F10 opens the bar on its first submenu; Edit is two to the right. Its items: Undo, Redo,
        # (separator), Cut, Copy, Paste, Select All.
        self.key("F10", "Right", "Right", "Down", "Down", "Down", "Down", "Return")
        self.click_band(window, 1)
        self.key("F10", "Right", "Right", "Down", "Down", "Down", "Down", "Down", "Return")
        self.host.wait_for_request("GET /report?event=target&value=plomira-copied-text")

    def test_about_shows_name_version_and_no_copyright(self):
        bus = AccessibilityBus(self.display)
        self.addCleanup(bus.close)
        os.environ["AT_SPI_BUS_ADDRESS"] = bus.address  # the program finds the bus through it
        self.addCleanup(os.environ.pop, "AT_SPI_BUS_ADDRESS", None)
        program, window = self.start_loaded()
        self.click_band(window, 0)
        self.key("F10", "Down", "Return")  # the application submenu's first item: About Plomira
        harness.wait_for(lambda: "dialog|About Plomira" in bus.texts(), 15, "the About dialog")
        texts = bus.texts()
        shown = texts[texts.index("dialog|About Plomira"):]  # the dialog and what it shows
        # Name, version and the close button; no copyright, no publisher, no credits or licence.
        self.assertEqual(shown, ["dialog|About Plomira", "label|Plomira", "label|0.1.4", "push button|Close"])
        if os.path.isdir("/work/screenshots"):
            self.display.run("import", "-window", "root", "/work/screenshots/menu-about.png")
        dialog = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^About Plomira$").stdout.split()
        self.assertEqual(len(dialog), 1)
        self.display.run("xdotool", "windowfocus", "--sync", dialog[0])
        self.key("Escape")
        harness.wait_for(lambda: "dialog|About Plomira" not in bus.texts(), 10, "the About dialog to close")
        self.assertIsNone(program.process.poll())
        self.key("ctrl+q")
        self.assert_ends_with_status_0(program)


class PageMenuTest(harness.ProgramTest):
    PORT = MenuKeysTest.PORT
    start_loaded = MenuKeysTest.start_loaded
    click_band = MenuKeysTest.click_band
    key = MenuKeysTest.key

    """A page that installs its own menu and hears its item being chosen."""

    def setUp(self):
        harness.ProgramTest.setUp(self)
        shutil.copy(os.path.join(HERE, "site", "page-menu.html"), os.path.join(self.host.root, "desktop.html"))

    def test_a_page_replaces_the_menu_and_hears_its_item(self):
        program = self.start("keys")
        window = program.window()
        self.host.wait_for_request("GET /report?event=installed&value=a%20submenu%20cannot%20hold%20itself"
                                   "%20or%20a%20menu%20that%20holds%20it")
        time.sleep(0.5)
        self.click_band(window, 0)
        self.key("ctrl+r")  # the page's own shortcut
        self.host.wait_for_request("GET /report?event=menu-event&value=page-refresh")
        self.key("F10", "Down", "Return")  # by the bar: Planner, its first item
        self.host.wait_for_request("GET /report?event=menu-event&value=page-refresh", count=2)
        self.key("ctrl+q")  # the default menu is gone: Quit with it
        time.sleep(1.0)
        self.assertIsNone(program.process.poll())


class PageCommandsTest(harness.ProgramTest):
    """Image, path and resources commands from the page, with good and bad input."""
    PORT = MenuKeysTest.PORT

    def setUp(self):
        harness.ProgramTest.setUp(self)
        shutil.copy(os.path.join(HERE, "site", "page-commands.html"), os.path.join(self.host.root, "desktop.html"))

    def test_image_path_and_resources_commands(self):
        program = self.start("keys")
        program.window()
        self.host.wait_for_request("GET /report?event=results", timeout=60)
        line = next(r for r in self.host.requests() if r.startswith("GET /report?event=results"))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(line.split(" ", 1)[1]).query)
        results = dict(item.split("=", 1) for item in query["value"][0].split("\n"))
        app_data = os.path.join(self.home, ".local", "share")
        self.assertEqual(results["size"], '{"height":2,"width":3}')
        self.assertEqual(results["first-pixel"], "[255,0,0,255]/24")
        self.assertTrue(results["corrupt"].startswith("!the image could not be decoded"), results["corrupt"])
        self.assertEqual(results["huge"], "!the image is larger than 16777216 pixels")
        self.assertEqual(results["not-bytes"], '!invalid type for argument "bytes"')
        self.assertEqual(results["no-file"], '!no image file at "/no/such/image.png"')
        self.assertEqual(results["close"], "null")
        self.assertTrue(results["closed"].startswith("!resource id "), results["closed"])
        self.assertTrue(results["close-again"].endswith(" is not known"), results["close-again"])
        self.assertEqual(results["join"], '"a/c.txt"')
        self.assertEqual(results["extname"], '"pdf"')
        self.assertTrue(results["app-data"].startswith('"' + app_data + "/"), results["app-data"])
        self.assertEqual(results["bad-dir"], "!unknown base directory 99")
        self.assertEqual(results["bad-type"], '!invalid type for argument "path"')
        self.assertIsNone(program.process.poll(), "bad input left the shell running")


class HeldCloseTest(harness.ProgramTest):
    """Quit ends the program although the page holds the close request back."""
    PORT = MenuKeysTest.PORT
    click_band = MenuKeysTest.click_band
    key = MenuKeysTest.key

    def setUp(self):
        harness.ProgramTest.setUp(self)
        shutil.copy(os.path.join(HERE, "site", "page-holds-close.html"), os.path.join(self.host.root, "desktop.html"))

    def test_control_q_quits_while_the_page_holds_the_close_back(self):
        program = self.start("keys")
        window = program.window()
        self.host.wait_for_request("GET /report?event=listening")
        time.sleep(0.5)
        self.click_band(window, 0)
        self.key("ctrl+w")  # Close Window: the page hears the request, the window stays
        self.host.wait_for_request("GET /report?event=close-requested")
        time.sleep(1.0)
        self.assertIsNone(program.process.poll())
        self.key("ctrl+q")
        status, _, err = program.wait(30)
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    harness.main()
