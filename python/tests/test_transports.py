"""Client and Sender take the tools' endpoints: the same changes arrive over
UDP and over TCP, whichever side listens and however the stream is framed."""

import pytest

import marovin
from conftest import wait_until

# (the client's endpoint, the sender's, given the port the client bound)
TRANSPORTS = [
    ("udp://127.0.0.1:0", "udp://127.0.0.1:{}"),
    ("tcp-listen://127.0.0.1:0", "tcp://127.0.0.1:{}"),
    ("tcp-listen://127.0.0.1:0?framing=slip", "tcp://127.0.0.1:{}?framing=slip"),
]


def cursor_positions(client):
    return [(c.x, c.y) for c in client.cursors()]


@pytest.mark.parametrize("listen, connect", TRANSPORTS)
def test_a_touch_added_moved_and_lifted_arrives_over_each_transport(listen, connect):
    with marovin.Client(endpoint=listen) as client:
        assert client.port > 0, "port 0 binds a port the system chooses"
        with marovin.Sender(endpoint=connect.format(client.port)) as sender:
            # A stream's receiver gets the whole state when it joins, so the
            # first frame arrives even if it was sent before the connection.
            with sender.frame():
                touch = sender.add_cursor(0.25, 0.5)
            assert wait_until(lambda: cursor_positions(client) == [(0.25, 0.5)])
            with sender.frame():
                sender.update_cursor(touch, 0.75, 0.5)
            assert wait_until(lambda: cursor_positions(client) == [(0.75, 0.5)])
            with sender.frame():
                sender.remove_cursor(touch)
            assert wait_until(lambda: cursor_positions(client) == [])


def test_a_listening_sender_gives_a_late_client_what_it_tracks():
    probe = marovin.Client(endpoint="tcp-listen://127.0.0.1:0")
    port = probe.port
    probe.close()
    with marovin.Sender(endpoint=f"tcp-listen://127.0.0.1:{port}") as sender:
        with sender.frame():
            sender.add_object(12, 0.5, 0.25, 1.0)
        with marovin.Client(endpoint=f"tcp://127.0.0.1:{port}") as client:
            assert client.port == 0, "a client that connects binds no port"
            assert wait_until(lambda: [o.symbol_id for o in client.objects()] == [12])


@pytest.mark.parametrize(
    "make",
    [
        lambda: marovin.Client(endpoint="smoke://127.0.0.1:3333"),
        lambda: marovin.Client(endpoint="tcp://127.0.0.1"),
        lambda: marovin.Client(endpoint="udp://:70000"),
        lambda: marovin.Sender(endpoint="tcp://:3333"),
        lambda: marovin.Sender(endpoint="ws://127.0.0.1:notaport/osc"),
    ],
)
def test_text_that_is_no_endpoint_raises_valueerror_naming_it(make):
    with pytest.raises(ValueError):
        make()


def test_an_endpoint_is_given_by_name_only():
    with pytest.raises(TypeError):
        marovin.Client(3333, "udp://:3333")
