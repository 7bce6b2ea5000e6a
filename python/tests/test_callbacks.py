"""An exception in a listener is reported in one line and the receive
thread goes on; a listener may close its client, or let go of it."""

import gc
import threading

import marovin
from conftest import wait_until


class Raiser(marovin.Listener):
    def __init__(self):
        self.updates = 0

    def add_cursor(self, cur):
        raise ZeroDivisionError("a touch\nlanded")

    def update_cursor(self, cur):
        self.updates += 1
        raise KeyError(cur.cursor_id)


class Counter(marovin.Listener):
    def __init__(self):
        self.kinds = []

    def add_cursor(self, cur):
        self.kinds.append("add")

    def update_cursor(self, cur):
        self.kinds.append("update")

    def remove_cursor(self, cur):
        self.kinds.append("remove")


def test_an_exception_is_one_line_on_stderr_and_the_thread_goes_on(client, sender, capsys):
    raiser, counter = Raiser(), Counter()
    client.add_listener(raiser)
    client.add_listener(counter)
    with sender.frame():
        touch = sender.add_cursor(0.5, 0.5)
    for step in range(3):
        with sender.frame():
            sender.update_cursor(touch, 0.5, 0.6 + step / 10)
    with sender.frame():
        sender.remove_cursor(touch)
    assert wait_until(lambda: counter.kinds[-1:] == ["remove"])
    assert counter.kinds == ["add", "update", "update", "update", "remove"]
    assert raiser.updates == 3
    lines = capsys.readouterr().err.splitlines()
    assert lines == ["marovin: Raiser.add_cursor raised ZeroDivisionError: a touch landed"] + [
        "marovin: Raiser.update_cursor raised KeyError: 0"
    ] * 3
    # Still receiving, and still calling it.
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: counter.kinds[-1:] == ["add"])


def test_a_listener_may_close_its_client(port, sender):
    client = marovin.Client(port)
    closed_on = []

    class Closer(marovin.Listener):
        def add_cursor(self, cur):
            client.close()
            closed_on.append(threading.get_ident())

        def update_cursor(self, cur):
            closed_on.append("called after close")

    client.add_listener(Closer())
    events = client.events(timeout=None)
    with sender.frame():
        touch = sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: closed_on)
    with sender.frame():
        sender.update_cursor(touch, 0.6, 0.6)
    # The iterator yields the frame queued before the close, then ends.
    assert [(e.kind, e.type) for e in events] == [("add", "cursor"), ("refresh", None)]
    assert client.closed and closed_on[0] != threading.get_ident() and len(closed_on) == 1
    # The port is free again once the receive thread has ended.
    assert wait_until(lambda: bindable(port))


def bindable(port):
    try:
        marovin.Client(port).close()
        return True
    except OSError:
        return False


def test_a_client_freed_by_its_own_listener_ends_its_thread_cleanly(sender, port):
    freed = threading.Event()

    class LastHolder(marovin.Listener):
        def __init__(self, holder):
            self.holder = holder

        def add_cursor(self, cur):
            # The last reference goes here, on the receive thread.
            self.holder.clear()
            gc.collect()
            freed.set()

    holder = []
    holder.append(marovin.Client(port))
    holder[0].add_listener(LastHolder(holder))
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    assert freed.wait(5)
    assert wait_until(lambda: bindable(port))
    # And the interpreter is none the worse: another client on the same port works.
    with marovin.Client(port) as again:
        again_events = again.events(timeout=2)
        with sender.frame():
            sender.add_cursor(0.2, 0.2)
        assert any(e.kind == "add" for e in again_events)
