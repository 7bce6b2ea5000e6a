"""Snapshots are consistent copies, also while another thread sends."""

import threading
import time

import marovin
from conftest import wait_until

TOUCHES = 5


def test_snapshots_during_traffic_from_another_thread(client, sender):
    stop = threading.Event()
    frames = []

    def send():
        touches = []
        with sender.frame():
            touches = [sender.add_cursor(0.1 + 0.2 * i, 0.5) for i in range(TOUCHES)]
        step = 0
        while not stop.is_set():
            step += 1
            with sender.frame():
                for i, touch in enumerate(touches):
                    sender.update_cursor(touch, 0.1 + 0.2 * i, (step % 100) / 100)
            frames.append(step)
        with sender.frame():
            for touch in touches:
                sender.remove_cursor(touch)

    thread = threading.Thread(target=send)
    thread.start()
    try:
        assert wait_until(lambda: len(client.cursors()) == TOUCHES)
        # At least 300 snapshots, and more until one has seen a move: the
        # sending thread may not have run at all during the first ones.
        seen_moves = set()
        snapshots = 0
        deadline = time.monotonic() + 10
        while snapshots < 300 or (len(seen_moves) < 2 and time.monotonic() < deadline):
            snapshots += 1
            cursors = client.cursors()
            assert len(cursors) == TOUCHES
            assert len({c.session_id for c in cursors}) == TOUCHES
            assert sorted(c.cursor_id for c in cursors) == list(range(TOUCHES))
            for c in cursors:
                assert 0 <= c.x <= 1 and 0 <= c.y <= 1
                assert c.state in ("added", "accelerating", "decelerating", "stopped")
                seen_moves.add(round(c.y, 2))
            assert client.objects() == [] and client.blobs() == []
        assert len(seen_moves) > 1, "no snapshot saw a move"
    finally:
        stop.set()
        thread.join()
    assert wait_until(lambda: client.cursors() == [])
    assert frames


def test_snapshots_are_copies_that_stay_as_they_were(client, sender):
    with sender.frame():
        marker = sender.add_object(12, 0.25, 0.75, 3.0)
        sender.add_blob(0.5, 0.5, 0.0, 0.1, 0.2, 0.02)
    assert wait_until(lambda: client.objects() and client.blobs())
    before = client.objects()[0]
    with sender.frame():
        sender.update_object(marker, 0.5, 0.5, 1.0)
    assert wait_until(lambda: client.objects()[0].x == 0.5)
    assert (before.symbol_id, before.x, before.y, before.angle) == (12, 0.25, 0.75, 3.0)
    assert isinstance(before, marovin.Object) and isinstance(client.blobs()[0], marovin.Blob)
    assert "symbol_id=12" in repr(before) and "x=0.25" in repr(before)
    client.close()
    assert client.objects() == [] and client.cursors() == [] and client.blobs() == []
