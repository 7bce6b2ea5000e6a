"""Wrong types raise TypeError and wrong values ValueError (OSError for what
the system refuses): never a crash."""

import math
import socket

import pytest

import marovin


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda: marovin.Client(port="3333"), TypeError),
        (lambda: marovin.Client(port=3333.0), TypeError),
        (lambda: marovin.Client(port=None), TypeError),
        (lambda: marovin.Client(port=-1), ValueError),
        (lambda: marovin.Client(port=0), ValueError),
        (lambda: marovin.Client(port=65536), ValueError),
        (lambda: marovin.Client(port=2**40), TypeError),
        (lambda: marovin.Sender(host=5), TypeError),
        (lambda: marovin.Sender(port=0), ValueError),
        (lambda: marovin.Sender(port=70000), ValueError),
        (lambda: marovin.Sender(packet_size=575), ValueError),
        (lambda: marovin.Sender(packet_size=65508), ValueError),
        (lambda: marovin.Sender(host="no-such-host.invalid"), OSError),
    ],
)
def test_bad_construction_raises(make, error):
    with pytest.raises(error):
        make()


def test_a_port_already_bound_raises_oserror():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
        taken.bind(("", 0))
        with pytest.raises(OSError, match=str(taken.getsockname()[1])):
            marovin.Client(taken.getsockname()[1])


@pytest.mark.parametrize("timeout, error", [(-1, ValueError), (math.nan, ValueError), (math.inf, ValueError),
                                            ("1", TypeError)])
def test_bad_timeouts_raise(client, timeout, error):
    with pytest.raises(error):
        client.events(timeout=timeout)


def test_a_client_refuses_what_is_no_listener_of_its_own(client):
    with pytest.raises(ValueError):
        client.remove_listener(marovin.Listener())


def test_handles_of_another_kind_another_sender_or_removed_are_refused(sender, port):
    with sender.frame():
        touch = sender.add_cursor(0.5, 0.5)
        marker = sender.add_object(1, 0.5, 0.5)
    with pytest.raises(TypeError):
        sender.update_cursor(marker, 0.1, 0.1)
    with pytest.raises(TypeError):
        sender.update_cursor(touch, "left", 0.1)
    with marovin.Sender("127.0.0.1", port) as other:
        with pytest.raises(ValueError):
            other.update_cursor(touch, 0.1, 0.1)
    with sender.frame():
        sender.remove_cursor(touch)
    assert not touch.registered and marker.registered
    for use in (lambda: sender.update_cursor(touch, 0.1, 0.1), lambda: sender.remove_cursor(touch), lambda: touch.x):
        with pytest.raises(ValueError):
            use()
    assert touch.session_id >= 0


@pytest.mark.parametrize(
    "call",
    [
        lambda s: s.init_frame(time=-1),
        lambda s: s.init_frame(time=math.nan),
        lambda s: s.enable_periodic_messages(0),
    ],
)
def test_bad_sender_values_raise_valueerror(sender, call):
    with pytest.raises(ValueError):
        call(sender)


def test_a_closed_sender_refuses_everything_and_its_handles_are_gone(port):
    sender = marovin.Sender("127.0.0.1", port)
    with sender.frame():
        touch = sender.add_cursor(0.5, 0.5)
    sender.close()
    sender.close()
    assert sender.closed and not touch.registered
    for call in (
        lambda: sender.init_frame(),
        lambda: sender.commit_frame(),
        lambda: sender.add_cursor(0.5, 0.5),
        lambda: sender.update_cursor(touch, 0.5, 0.5),
        lambda: sender.send_full_messages(),
        lambda: sender.frame_id,
        lambda: setattr(sender, "source_name", "left"),
        lambda: touch.x,
    ):
        with pytest.raises(ValueError):
            call()


def test_removing_untouched_stopped_entities_lets_go_of_their_handles(sender):
    with sender.frame():
        kept = sender.add_cursor(0.2, 0.5)
        dropped = sender.add_cursor(0.8, 0.5)
    with sender.frame():
        sender.update_cursor(kept, 0.3, 0.5)
        sender.remove_untouched_stopped_cursors()
    assert kept.registered and not dropped.registered
    with pytest.raises(ValueError):
        sender.update_cursor(dropped, 0.5, 0.5)
    with sender.frame():
        sender.update_cursor(kept, 0.4, 0.5)
    assert kept.x == pytest.approx(0.4)
