"""Fatal start-up failures: one message on standard error and status 101."""
import harness


class StartupFailureTest(harness.ProgramTest):

    def expect_fatal(self, variant, text):
        program = self.start(variant)
        status, _, err = program.wait(60)
        self.assertEqual(status, 101, err)
        self.assertIn(text, err)
        found = self.display.run("xdotool", "search", "--name", "^Plomira$").stdout.split()
        self.assertEqual(found, [], "no window was opened")

    def test_unparseable_frontend_location(self):
        self.expect_fatal("bad-origin", "application context failed during its creation")

    def test_feed_on_plain_http(self):
        self.expect_fatal("http-feed", "The configured updater endpoint must use a secure protocol like `https`.")


if __name__ == "__main__":
    harness.main()
