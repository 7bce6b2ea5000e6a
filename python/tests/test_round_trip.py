"""A sender's frames arrive at a client as the same changes, whether read
through listener callbacks or through the events() iterator."""

import threading

import pytest

import marovin
from conftest import entity_events, wait_until

# For each profile: how to add, move and remove one entity, and what the
# client must then have seen of it.
PROFILES = {
    "cursor": dict(
        add=lambda s: s.add_cursor(0.25, 0.5),
        move=lambda s, h: s.update_cursor(h, 0.75, 0.5),
        remove=lambda s, h: s.remove_cursor(h),
        fields=dict(cursor_id=0),
    ),
    "object": dict(
        add=lambda s: s.add_object(7, 0.25, 0.5, 1.5),
        move=lambda s, h: s.update_object(h, 0.75, 0.5, 2.5),
        remove=lambda s, h: s.remove_object(h),
        fields=dict(symbol_id=7, angle=2.5),
    ),
    "blob": dict(
        add=lambda s: s.add_blob(0.25, 0.5, 0.5, 0.125, 0.25, 0.03125),
        move=lambda s, h: s.update_blob(h, 0.75, 0.5, 0.5, 0.25, 0.25, 0.0625),
        remove=lambda s, h: s.remove_blob(h),
        fields=dict(blob_id=0, width=0.25, height=0.25, area=0.0625),
    ),
}


def send_add_move_remove(sender, profile):
    steps = PROFILES[profile]
    with sender.frame():
        handle = steps["add"](sender)
    with sender.frame():
        steps["move"](sender, handle)
    with sender.frame():
        steps["remove"](sender, handle)
    return handle


class Recorder(marovin.Listener):
    """Records every call, with the thread it came on."""

    def __init__(self):
        self.events = []
        self.threads = set()
        self.refreshes = []

    def _record(self, kind, entity_type, entity):
        self.threads.add(threading.get_ident())
        self.events.append((kind, entity_type, entity))

    def add_object(self, obj):
        self._record("add", "object", obj)

    def update_object(self, obj):
        self._record("update", "object", obj)

    def remove_object(self, obj):
        self._record("remove", "object", obj)

    def add_cursor(self, cur):
        self._record("add", "cursor", cur)

    def update_cursor(self, cur):
        self._record("update", "cursor", cur)

    def remove_cursor(self, cur):
        self._record("remove", "cursor", cur)

    def add_blob(self, blob):
        self._record("add", "blob", blob)

    def update_blob(self, blob):
        self._record("update", "blob", blob)

    def remove_blob(self, blob):
        self._record("remove", "blob", blob)

    def refresh(self, time, profile, source_id):
        self.refreshes.append((profile, source_id, time))


def check_entity_life(profile, handle, seen):
    """seen: the (kind, entity) of one entity's events, in order."""
    assert [kind for kind, _ in seen] == ["add", "update", "remove"]
    added, moved, removed = (entity for _, entity in seen)
    for entity in (added, moved, removed):
        assert entity.session_id == handle.session_id
        assert entity.source_id == 0 and entity.source is None
    assert (added.x, added.y) == (0.25, 0.5)
    assert added.state == "added"
    assert (moved.x, moved.y) == (0.75, 0.5)
    for name, value in PROFILES[profile]["fields"].items():
        assert getattr(moved, name) == value, name
    assert moved.time >= added.time and added.start_time == added.time
    assert removed.state == "removed"
    assert (removed.x, removed.y) == (0.75, 0.5)


@pytest.mark.parametrize("profile", sorted(PROFILES))
def test_the_iterator_yields_each_change_then_the_frames_refresh(client, sender, profile):
    events = client.events(timeout=2)
    handle = send_add_move_remove(sender, profile)
    received = []
    for event in events:
        received.append(event)
        if received[-2:-1] and received[-2].kind == "remove":
            break
    mine = [e for e in received if e.type == profile]
    check_entity_life(profile, handle, [(e.kind, e.entity) for e in mine])
    # Every change is followed, before any later change, by its frame's refresh.
    kinds = [e.kind for e in received if e.type in (profile, None) and e.profile == mine[0].profile]
    for at, kind in enumerate(kinds):
        if kind != "refresh":
            assert kinds[at + 1] == "refresh", kinds
    assert all(e.type == profile for e in received if e.entity is not None)


@pytest.mark.parametrize("profile", sorted(PROFILES))
def test_listener_callbacks_see_each_change_on_the_receive_thread(client, sender, profile):
    recorder = Recorder()
    client.add_listener(recorder)
    handle = send_add_move_remove(sender, profile)
    assert wait_until(lambda: any(kind == "remove" for kind, _, _ in recorder.events))
    seen = [(kind, entity) for kind, entity_type, entity in recorder.events if entity_type == profile]
    check_entity_life(profile, handle, seen)
    assert threading.get_ident() not in recorder.threads and len(recorder.threads) == 1
    profile_name = {"cursor": "2Dcur", "object": "2Dobj", "blob": "2Dblb"}[profile]
    assert sum(1 for name, source, _ in recorder.refreshes if name == profile_name) >= 3


def test_listeners_and_the_iterator_see_the_same_events(client, sender):
    recorder = Recorder()
    client.add_listener(recorder)
    events = client.events(timeout=2)
    send_add_move_remove(sender, "cursor")
    send_add_move_remove(sender, "object")
    iterated = []
    for event in events:
        if event.entity is not None:
            iterated.append((event.kind, event.type, event.entity.session_id))
        if len(iterated) == 6:
            break
    assert wait_until(lambda: len(recorder.events) == 6)
    assert iterated == [(kind, entity_type, e.session_id) for kind, entity_type, e in recorder.events]


def test_a_named_sender_is_the_entities_source(client, sender):
    sender.source_name = "left"
    events = client.events(timeout=2)
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    added = next(e for e in events if e.kind == "add")
    assert added.source_id == 1 and added.entity.source_id == 1
    assert added.entity.source == "left@127.0.0.1"


def test_a_listener_added_to_a_closed_client_is_refused(port):
    closed = marovin.Client(port)
    closed.close()
    with pytest.raises(ValueError):
        closed.add_listener(Recorder())


def test_a_listener_removed_is_called_no_more(client, sender):
    first, second = Recorder(), Recorder()
    client.add_listener(first)
    client.add_listener(second)
    with sender.frame():
        touch = sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: len(first.events) == 1 and len(second.events) == 1)
    client.remove_listener(first)
    with sender.frame():
        sender.update_cursor(touch, 0.6, 0.5)
    assert wait_until(lambda: len(second.events) == 2)
    assert [kind for kind, _, _ in first.events] == ["add"]


def test_any_object_with_listener_methods_listens_and_others_are_refused(client, sender):
    class Touches:
        def __init__(self):
            self.landed = []

        def add_cursor(self, cur):
            self.landed.append(cur.cursor_id)

    touches = Touches()
    client.add_listener(touches)
    with sender.frame():
        sender.add_cursor(0.5, 0.5)
    assert wait_until(lambda: touches.landed == [0])
    for not_a_listener in (print, 42, object()):
        with pytest.raises(TypeError):
            client.add_listener(not_a_listener)
