"""Sends one touch circling the middle of the surface for a few seconds:
python3 circling_touch.py [HOST [PORT]]"""
import math
import sys
import time

import marovin

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
port = int(sys.argv[2]) if len(sys.argv) > 2 else 3333
with marovin.Sender(host, port) as sender:
    with sender.frame():
        touch = sender.add_cursor(0.75, 0.5)
    for step in range(1, 180):  # three seconds at 60 frames per second
        time.sleep(1 / 60)
        angle = step * 2 * math.pi / 90
        with sender.frame():
            sender.update_cursor(touch, 0.5 + 0.25 * math.cos(angle), 0.5 + 0.25 * math.sin(angle))
    with sender.frame():
        sender.remove_cursor(touch)
