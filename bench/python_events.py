"""Rows 18.-19. of scripts/bench: the events per second that reach a Python
listener and the events() iterator, as a part of what a C++ listener gets
of the same scene, and the time of `import marovin`.

python3 bench/python_events.py BUILD [--seconds S]: BUILD holds bin/
(marovin-feed), bench/ (event_rate) and python/ (the module)."""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

CURSORS = 1000
FPS = 1000


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("", 0))
        return probe.getsockname()[1]


def feed(build, port, seconds):
    """marovin-feed sending the scene: CURSORS touches at FPS frames a second."""
    return subprocess.Popen(
        [os.path.join(build, "bin", "marovin-feed"), "--port", str(port), "--objects", "0", "--cursors",
         str(CURSORS), "--fps", str(FPS), "--buffer", "65507", "--duration", str(seconds)],
        stdout=subprocess.DEVNULL)


def cpp_rate(build, seconds):
    port = free_port()
    receiver = subprocess.Popen([os.path.join(build, "bench", "event_rate"), str(port), str(seconds + 1.5)],
                                stdout=subprocess.PIPE, text=True)
    time.sleep(0.3)
    feed(build, port, seconds).wait()
    # The last line: the client says first which port it listens to.
    events, span = receiver.communicate()[0].splitlines()[-1].split()
    return int(events) / float(span)


class Timed:
    """Counts events and notes the first and last frame's time."""

    def __init__(self):
        self.events = 0
        self.first = self.last = None

    def note(self, is_frame_end):
        self.events += 1
        if is_frame_end:
            self.last = time.monotonic()
            self.first = self.first or self.last

    def rate(self):
        if self.last is None or self.last == self.first:
            sys.exit("python_events: fewer than two frames arrived")
        return self.events / (self.last - self.first)


def python_rate(build, seconds, through_iterator):
    import marovin

    port = free_port()
    timed = Timed()
    with marovin.Client(port) as client:
        if through_iterator:
            events = client.events(timeout=1.0)

            def read():
                for event in events:
                    timed.note(event.kind == "refresh")

            reader = threading.Thread(target=read)
            reader.start()
        else:
            class Counter(marovin.Listener):
                def add_cursor(self, cur):
                    timed.note(False)

                def update_cursor(self, cur):
                    timed.note(False)

                def remove_cursor(self, cur):
                    timed.note(False)

                def refresh(self, time_, profile, source_id):
                    timed.note(True)

            client.add_listener(Counter())
        time.sleep(0.3)
        feed(build, port, seconds).wait()
        if through_iterator:
            reader.join()
        else:
            time.sleep(0.5)
    return timed.rate()


def import_time():
    """Median seconds of `import marovin` in a fresh interpreter, less an empty start."""
    def run(code):
        times = []
        for _ in range(15):
            start = time.perf_counter()
            subprocess.run([sys.executable, "-c", code], check=True)
            times.append(time.perf_counter() - start)
        return statistics.median(times)

    return run("import marovin") - run("pass")


def row(figure, measured, aim, method):
    print(f"| {figure} | {measured} | {aim} | {method} |", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    os.environ["PYTHONPATH"] = os.path.join(args.build, "python")

    cpp = cpp_rate(args.build, args.seconds)
    scene = f"marovin-feed, {CURSORS} touches at {FPS} frames/s for {args.seconds:g} s on the loopback"
    for figure, through_iterator in (("Python listener", False), ("Python events() iterator", True)):
        python = python_rate(args.build, args.seconds, through_iterator)
        row(f"18. events/s, {figure}", f"{python:,.0f} events/s = {python / cpp:.2f}x C++'s {cpp:,.0f}", "-",
            f"{scene}; callbacks (adds, updates, removals, frames) from the first to the last frame")
    row("19. import marovin", f"{import_time() * 1000:.1f} ms", "-",
        "median of 15 fresh interpreters, less an empty one's start")


if __name__ == "__main__":
    main()
