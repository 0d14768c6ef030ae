"""Starts the real program many times, each on a fresh private X server as an end-to-end test does,
and counts how each start ended: its window showed, it ended first (with which status and error),
or neither within the deadline. Not part of the test command; a check of the harness under load.

    python3 bench/start_stress.py --build BUILD --pki PKI --source SOURCE
            [--starts 100] [--parallel 2] [--load 0] [--variant foundation/window]

--parallel runs that many start loops at once (servers starting and ending beside each other, as
when several checkouts run their tests); --load adds that many busy processes. The load average
is printed at the start and the end."""
import argparse
import collections
import multiprocessing
import os
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "..", "tests", "fixtures")]
import harness  # noqa: E402


def busy():
    while True:
        pass


def one_start(executable, deadline):
    """("window", seconds) or ("status N", error text) or ("no window", "")."""
    display = harness.Display()
    home = tempfile.mkdtemp(prefix="plomira-start-stress-")
    os.makedirs(os.path.join(home, "Downloads"))
    program = harness.Program(executable, display, home)
    started = time.monotonic()
    try:
        program.window(timeout=deadline)
        return "window", f"{time.monotonic() - started:.1f}"
    except AssertionError:
        status = program.process.poll()
        if status is None:
            return "no window", ""
        return f"status {status}", program.output()[1].strip()[-300:]
    finally:
        # Only this start's process: killing every process of the executable would also end the
        # starts running beside it (--parallel).
        program.kill()
        display.close()
        shutil.rmtree(home, True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--starts", type=int, default=100)
    parser.add_argument("--parallel", type=int, default=2)
    parser.add_argument("--load", type=int, default=0)
    parser.add_argument("--variant", default="foundation/window")
    parser.add_argument("--deadline", type=float, default=90.0)
    options = parser.parse_args(harness.parse_args()[1:])
    area, variant = options.variant.split("/")
    executable = harness.program_path(area, variant)

    burners = [multiprocessing.Process(target=busy, daemon=True) for _ in range(options.load)]
    for b in burners:
        b.start()
    print("load average at the start:", open("/proc/loadavg").read().split()[:3], flush=True)
    outcomes = collections.Counter()
    failures = []
    lock = threading.Lock()
    remaining = [options.starts]

    def loop():
        while True:
            with lock:
                if remaining[0] == 0:
                    return
                remaining[0] -= 1
                number = options.starts - remaining[0]
            outcome, detail = one_start(executable, options.deadline)
            with lock:
                outcomes[outcome] += 1
                if outcome != "window":
                    failures.append((number, outcome, detail))
                    print(f"  start {number}: {outcome} {detail!r}", flush=True)
                elif number % 10 == 0:
                    print(f"  {number} starts, {dict(outcomes)}; load "
                          f"{open('/proc/loadavg').read().split()[0]}", flush=True)

    began = time.monotonic()
    threads = [threading.Thread(target=loop) for _ in range(options.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for b in burners:
        b.terminate()
    print(f"{options.starts} starts ({options.parallel} at a time, {options.load} busy processes) in "
          f"{time.monotonic() - began:.0f} s: {dict(outcomes)}")
    print("load average at the end:", open("/proc/loadavg").read().split()[:3])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
