"""Waits on a client: a close ends them, they let other threads run, and
Ctrl-C interrupts them."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import marovin
from conftest import wait_until


def test_a_client_closed_while_a_thread_waits_on_it_ends_the_wait(client):
    ended = threading.Event()
    taken = []

    def wait_for_ever():
        taken.extend(client.events(timeout=None))
        ended.set()

    waiter = threading.Thread(target=wait_for_ever)
    waiter.start()
    assert not ended.wait(0.3)
    client.close()
    waiter.join(5)
    assert ended.is_set() and taken == []


def test_what_was_queued_before_the_close_is_still_yielded(client, sender):
    events = client.events(timeout=None)
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: client.cursors())
    client.close()
    assert [e.kind for e in events if e.type == "cursor"] == ["add"]
    assert list(client.events(timeout=None)) == []


def test_a_wait_lets_another_thread_send_what_it_waits_for(client, sender):
    # Were the wait to keep the interpreter's lock, the sending thread could
    # never run and the wait would end empty.
    events = client.events(timeout=10)
    started = threading.Event()

    def send_later():
        started.wait()
        with sender.frame():
            sender.add_cursor(0.5, 0.5)

    thread = threading.Thread(target=send_later)
    thread.start()
    started.set()
    first = next(e for e in events if e.kind == "add")
    thread.join()
    assert first.type == "cursor"


def test_a_timeout_ends_the_iteration_and_events_come_between_iterators(client, sender):
    # The sender's first bundles (empty frames) may come in meanwhile: only
    # their refreshes, no entity event.
    assert [e for e in client.events(timeout=0.05) if e.kind != "refresh"] == []
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: client.cursors())
    assert [e.kind for e in client.events(timeout=0) if e.type == "cursor"] == ["add"]


def test_ctrl_c_interrupts_a_wait_for_ever(port):
    script = textwrap.dedent(
        f"""
        import marovin
        with marovin.Client({port}) as client:
            print("waiting", flush=True)
            for event in client.events(timeout=None):
                pass
        """
    )
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ)
    try:
        # The library's own line about the port may come first.
        for line in child.stdout:
            if line == "waiting\n":
                break
        child.send_signal(signal.SIGINT)
        _, err = child.communicate(timeout=10)
    finally:
        child.kill()
    # An interrupted interpreter ends by the signal itself, as a shell expects.
    assert child.returncode == -signal.SIGINT, err
    assert err.strip().splitlines()[-1] == "KeyboardInterrupt"
