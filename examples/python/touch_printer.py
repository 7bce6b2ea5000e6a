"""Prints the touches that arrive on a UDP port: python3 touch_printer.py [PORT]"""
import sys

import marovin

port = int(sys.argv[1]) if len(sys.argv) > 1 else 3333
with marovin.Client(port) as client:
    for event in client.events():  # until Ctrl-C
        if event.type == "cursor":
            touch = event.entity
            print(f"touch {touch.cursor_id} {event.kind} at {touch.x:.3f} {touch.y:.3f}", flush=True)
