"""Fixtures of the Python tests: free ports, clients and senders that are
always closed, and waiting for what a client receives."""

import socket
import time

import pytest

import marovin


def free_udp_port():
    """A UDP port nobody listens on now (the system's choice)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("", 0))
        return probe.getsockname()[1]


@pytest.fixture
def port():
    return free_udp_port()


@pytest.fixture
def client(port):
    with marovin.Client(port) as receiving:
        yield receiving


@pytest.fixture
def sender(port):
    with marovin.Sender("127.0.0.1", port) as sending:
        yield sending


def wait_until(condition, seconds=5.0):
    """Polls condition until it holds; False when it never did in that time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.005)
    return condition()


def entity_events(events):
    """The (kind, type) of every event that is not a refresh."""
    return [(e.kind, e.type) for e in events if e.kind != "refresh"]
