"""The Python examples run as printed: the sender's touch reaches the
printer, which Ctrl-C ends."""

import os
import signal
import subprocess
import sys

from conftest import free_udp_port

EXAMPLES = os.path.join(os.environ.get("MAROVIN_SOURCE_DIR", ""), "examples", "python")


def test_the_circling_touch_reaches_the_touch_printer():
    port = str(free_udp_port())
    printer = subprocess.Popen([sys.executable, os.path.join(EXAMPLES, "touch_printer.py"), port],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert printer.stdout.readline() == f"listening to TUIO messages on UDP port {port}\n"
        sent = subprocess.run([sys.executable, os.path.join(EXAMPLES, "circling_touch.py"), "127.0.0.1", port],
                              capture_output=True, text=True, timeout=30)
        assert sent.returncode == 0, sent.stderr
        lines = []
        for line in printer.stdout:
            lines.append(line.split())
            if line.startswith("touch 0 remove"):
                break
        printer.send_signal(signal.SIGINT)
        printer.communicate(timeout=10)
    finally:
        printer.kill()
    kinds = [words[2] for words in lines]
    assert kinds[0] == "add" and kinds[-1] == "remove"
    assert set(kinds[1:-1]) == {"update"} and len(kinds) > 100
    # On its circle of radius 0.25 around the middle.
    for words in lines[1:-1]:
        x, y = float(words[4]), float(words[5])
        assert abs(((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5 - 0.25) < 0.002


def test_the_readmes_python_snippet_is_the_touch_printer():
    with open(os.path.join(os.environ.get("MAROVIN_SOURCE_DIR", ""), "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text[text.index("## From Python"):]
    snippet = []
    for line in section.splitlines()[1:]:
        if line.startswith("    ") or (snippet and line == ""):
            snippet.append(line[4:])
        elif snippet:
            break
    with open(os.path.join(EXAMPLES, "touch_printer.py"), encoding="utf-8") as example:
        assert "\n".join(snippet).strip() + "\n" == example.read()
