"""Marovin for Python: receive and send TUIO 1.1 (OSC over UDP).

    import marovin

    with marovin.Client(port=3333) as client:
        for event in client.events():
            if event.type == "cursor":
                print(event.kind, event.entity.cursor_id, event.entity.x, event.entity.y)

Client receives, Sender sends; Listener is the base of listener objects.
"""

from ._marovin import (
    Blob,
    Client,
    Cursor,
    Event,
    EventIterator,
    Frame,
    Object,
    Sender,
    SentBlob,
    SentCursor,
    SentObject,
    __version__,
)

__all__ = [
    "Blob",
    "Client",
    "Cursor",
    "Event",
    "EventIterator",
    "Frame",
    "Listener",
    "Object",
    "Sender",
    "SentBlob",
    "SentCursor",
    "SentObject",
    "__version__",
]


class Listener:
    """What a Client calls for each change: derive from it and override what you need.

    The methods run on the client's receive thread with the interpreter's
    lock held; all of a frame's changes come at once when the frame is
    applied, then refresh. The entities are copies, valid for as long as
    they are kept. Methods left as they are here are never called.
    """

    def add_object(self, obj: Object) -> None:
        """A tagged object appeared."""

    def update_object(self, obj: Object) -> None:
        """A tagged object moved, turned or changed its motion."""

    def remove_object(self, obj: Object) -> None:
        """A tagged object is gone; obj is its last state, with state 'removed'."""

    def add_cursor(self, cur: Cursor) -> None:
        """A touch landed."""

    def update_cursor(self, cur: Cursor) -> None:
        """A touch moved or changed its motion."""

    def remove_cursor(self, cur: Cursor) -> None:
        """A touch lifted; cur is its last state, with state 'removed'."""

    def add_blob(self, blob: Blob) -> None:
        """A blob appeared."""

    def update_blob(self, blob: Blob) -> None:
        """A blob moved, turned, changed its size or its motion."""

    def remove_blob(self, blob: Blob) -> None:
        """A blob is gone; blob is its last state, with state 'removed'."""

    def refresh(self, time: float, profile: str, source_id: int) -> None:
        """A frame of a profile ('2Dobj', '2Dcur', '2Dblb') of a source ended, at time in session seconds."""
