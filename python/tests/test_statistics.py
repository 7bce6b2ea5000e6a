"""Client.statistics() is a line of marovin-log --stats --json: the same
keys as the JSON reference documents, counting what arrived."""

import os
import re
import socket

import marovin
from conftest import wait_until

REFERENCE = os.path.join(os.environ.get("MAROVIN_SOURCE_DIR", ""), "docs", "json-lines.md")


def documented_fields(kind):
    """The fields the reference's table of the statistics lines gives for a
    line ("stats") or for an entry of its profiles ("profile")."""
    fields = set()
    with open(REFERENCE, encoding="utf-8") as reference:
        for line in reference:
            row = re.match(r"\| `([a-z_0-9]+)` \| ([a-z, ]+) \|", line)
            if row and kind in [part.strip() for part in row.group(2).split(",")]:
                fields.add(row.group(1))
    return fields


def osc_message(address):
    """An OSC message without arguments."""
    def padded(text):
        data = text.encode() + b"\0"
        return data + b"\0" * (-len(data) % 4)

    return padded(address) + padded(",")


def test_the_reference_documents_both_kinds_of_field():
    assert {"datagrams", "profiles", "final"} <= documented_fields("stats")
    assert {"frames", "late", "interval_p99_ms"} <= documented_fields("profile")


def test_the_keys_are_those_of_the_json_reference(client, sender):
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: client.cursors())
    statistics = client.statistics()
    assert set(statistics) == documented_fields("stats")
    assert statistics["profiles"]
    for profile in statistics["profiles"]:
        assert set(profile) == documented_fields("profile")


def test_the_counts_follow_what_arrived(client, sender, port):
    touches = []
    frames = 10
    for step in range(frames):
        with sender.frame():
            if step < 3:
                touches.append(sender.add_cursor(0.1 * step, 0.5))
            else:
                for touch in touches:
                    sender.update_cursor(touch, touch.x, 0.5 + step / 100)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as raw:
        raw.sendto(b"no OSC at all", ("127.0.0.1", port))
        raw.sendto(osc_message("/elsewhere"), ("127.0.0.1", port))

    def cursor_frames():
        entry = [p for p in client.statistics()["profiles"] if p["profile"] == "2Dcur"]
        return entry[0]["frames"] + entry[0]["unsequenced"] if entry else 0

    assert wait_until(lambda: cursor_frames() >= frames and client.statistics()["unknown"] == 1)
    statistics = client.statistics()
    cursors = next(p for p in statistics["profiles"] if p["profile"] == "2Dcur")
    assert cursors["tracked"] == 3
    assert cursors["late"] == 0 and cursors["missed"] == 0
    assert cursors["source"] is None and cursors["source_id"] == 0
    assert statistics["malformed"] == 1
    assert statistics["datagrams"] >= frames + 2
    assert statistics["bytes"] > 0
    assert statistics["event"] == "stats" and statistics["final"] is False


def test_a_closed_clients_counts_are_final_and_stay(port):
    client = marovin.Client(port)
    with marovin.Sender("127.0.0.1", port) as sender:
        with sender.frame():
            sender.add_object(3, 0.5, 0.5, 0.0)
        assert wait_until(lambda: client.objects())
        client.close()
    closed = client.statistics()
    assert closed["final"] is True
    assert closed == client.statistics()
    objects = next(p for p in closed["profiles"] if p["profile"] == "2Dobj")
    assert objects["tracked"] == 1
