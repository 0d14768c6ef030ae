"""Website data persists across runs: local storage set in one run is read in the next."""
import harness


class WebsiteDataTest(harness.ProgramTest):
    PORT = "foundation-storage"

    def run_once(self):
        program = self.start("storage")
        window = program.window()
        before = self.host.count("GET /report?event=loaded")
        self.host.wait_for_request("GET /report?event=loaded", count=before + 1)
        harness.request_close(self.display.name, window)
        status, _, err = program.wait(30)
        self.assertEqual(status, 0, err)
        return [r for r in self.host.requests() if r.startswith("GET /report?event=loaded")][-1]

    def test_local_storage_survives_a_restart(self):
        self.assertEqual(self.run_once(), "GET /report?event=loaded&value=null")
        self.assertEqual(self.run_once(), "GET /report?event=loaded&value=kept-from-an-earlier-run")


if __name__ == "__main__":
    harness.main()
