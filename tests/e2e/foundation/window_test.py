"""The main window and its page: geometry, title, page, new windows, downloads, crash, close."""
import os
import signal
import time

import harness


class MainWindowTest(harness.ProgramTest):
    PORT = "foundation-window"

    def click_band(self, window, band):
        """Clicks the fixture page's control in the given 100-pixel band."""
        x, y, _, _ = self.display.geometry(window)
        self.display.run("xdotool", "mousemove", str(x + 300), str(y + 50 + 100 * band), "click", "1")

    def close_and_expect_status_0(self, program, window):
        harness.request_close(self.display.name, window)
        status, _, err = program.wait(30)
        self.assertEqual(status, 0, err)

    def test_window_opens_centred_on_the_planner_page_and_keeps_its_limits(self):
        program = self.start("window")
        window = program.window()
        self.host.wait_for_request("GET /desktop")
        self.host.wait_for_request("GET /report?event=loaded")
        # The update check asks the same host for its feed, in parallel with the page.
        pages = [r for r in self.host.requests() if not r.startswith("GET /downloads/updates/")]
        self.assertEqual(pages[0], "GET /desktop", "the page is opened at /desktop itself")
        # The page set its document title; the window keeps "Plomira" (window() searched for it).
        time.sleep(0.5)
        self.assertEqual(program.window(), window)
        self.assertEqual(self.display.geometry(window), (240, 90, 1440, 900))  # centred on 1920x1080

        self.display.run("xdotool", "windowsize", window, "800", "600")
        time.sleep(1.0)
        _, _, width, height = self.display.geometry(window)
        self.assertGreaterEqual((width, height), (1024, 700))
        self.assertGreaterEqual(height, 700)
        self.display.run("xdotool", "windowsize", window, "1200", "800")
        harness.wait_for(lambda: self.display.geometry(window)[2:] == (1200, 800), 10, "a resize above the limits")

        self.close_and_expect_status_0(program, window)

    def test_new_windows_and_downloads_are_refused(self):
        program = self.start("window")
        window = program.window()
        self.host.wait_for_request("GET /report?event=loaded")
        time.sleep(0.5)
        windows_before = self.display.windows()

        self.click_band(window, 0)  # window.open
        self.host.wait_for_request("GET /report?event=window-open&value=true")
        self.click_band(window, 1)  # a link with target _blank
        self.click_band(window, 2)  # a link with a download attribute
        self.host.wait_for_request("GET /fixture-download.bin")
        self.click_band(window, 3)  # a link to a response sent as an attachment
        self.host.wait_for_request("GET /fixture-attachment.bin")
        time.sleep(2.0)

        requests = self.host.requests()
        self.assertNotIn("GET /opened-by-script", requests)
        self.assertNotIn("GET /opened-by-link", requests)
        self.assertEqual(self.display.windows(), windows_before)
        written = [os.path.join(d, f) for d, _, files in os.walk(self.home) for f in files if "fixture-" in f]
        self.assertEqual(written, [])
        # The page is still the planner page: nothing navigated away.
        self.assertEqual(self.host.count("GET /desktop"), 1)
        self.close_and_expect_status_0(program, window)

    def test_killed_web_content_process_reloads_the_page(self):
        program = self.start("window")
        window = program.window()
        self.host.wait_for_request("GET /report?event=loaded")
        web = harness.wait_for(program.web_processes, 10, "the web content process")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        self.host.wait_for_request("GET /desktop", count=2)
        self.host.wait_for_request("GET /report?event=loaded", count=2)
        self.assertEqual(program.window(), window)
        self.close_and_expect_status_0(program, window)


class UntrustedHostTest(harness.ProgramTest):
    """A host whose certificate no trusted authority vouches for is never accepted."""
    PORT = "foundation-untrusted"
    CERT = "untrusted-server"

    def test_page_of_an_untrusted_host_is_not_loaded(self):
        program = self.start("untrusted")
        window = program.window()
        time.sleep(5.0)
        self.assertEqual(self.host.requests(), [])
        harness.request_close(self.display.name, window)
        status, _, err = program.wait(30)
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    harness.main()
