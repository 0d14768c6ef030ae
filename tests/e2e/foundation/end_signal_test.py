"""A signal to end that comes before the event loop runs ends the program as Quit does."""
import os
import signal

import harness


class EndSignalTest(harness.ProgramTest):

    def test_a_signal_during_start_up_ends_with_status_zero(self):
        shim = os.path.join(harness.ARGS.build, "e2e", "foundation", "signal_in_start_up.so")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                program = self.launch(harness.program_path("foundation", "window"),
                                      env={"LD_PRELOAD": shim, "PLOMIRA_TEST_SIGNAL": str(int(sig))})
                status, _, err = program.wait(60)
                self.assertEqual(status, 0, err)
                self.assertEqual(self.display.windows("Plomira"), [], "a window was left open")


if __name__ == "__main__":
    harness.main()
