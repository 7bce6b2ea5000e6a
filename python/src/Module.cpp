// The module marovin._marovin, which the package marovin re-exports.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <string>

#include "EventIterator.h"
#include "PythonClient.h"
#include "PythonEvent.h"
#include "PythonSender.h"

namespace py = pybind11;

namespace {

// The fields every entity has, under the names of the JSON event lines.
template <class State>
void defineCommonFields(py::class_<State>& type) {
    // Binds the members by name on whichever State is passed, so each entity type needs all of
    // them. The Python classes are registered without a common base, which means isinstance cannot
    // test for "any entity" with one class. The attributes are read-only: assigning to one from
    // Python raises AttributeError.
    type.def_readonly("source_id", &State::sourceId, "The source that sent it: 0 for the default one, then in order of first appearance.")
        .def_property_readonly(
            "source",
            [](const State& state) -> py::object {
                // The id decides, not the text: source 0 reads as None whatever its source member
                // holds.
                if (state.sourceId == 0) return py::none();
                return py::str(state.source);
            },
            "The source's name as it sent it, with @ and its address when it gave one; None for the default source.")
        .def_readonly("session_id", &State::sessionId, "The sender's session id, unique per source for the entity's life.")
        .def_readonly("x", &State::x, "Position across the surface from the left, normalised to 0..1.")
        .def_readonly("y", &State::y, "Position down the surface from the top, normalised to 0..1.")
        .def_readonly("x_speed", &State::xSpeed, "Velocity across, per second.")
        .def_readonly("y_speed", &State::ySpeed, "Velocity down, per second.")
        .def_readonly("motion_speed", &State::motionSpeed, "Speed, the length of the velocity, per second.")
        .def_readonly("motion_accel", &State::motionAccel, "Change of the speed, per second squared.")
        .def_property_readonly(
            "state", [](const State& state) { return std::string(state.state); },
            "'added', 'accelerating', 'decelerating', 'stopped', 'rotating' or 'removed'.")
        .def_readonly("time", &State::time, "Session seconds when its latest frame arrived.")
        .def_readonly("start_time", &State::startTime, "Session seconds when it was added.");
}

// Kept apart from the common fields because only objects and blobs turn; a State without these
// three members would not compile here.
template <class State>
void defineRotation(py::class_<State>& type) {
    type.def_readonly("angle", &State::angle, "Orientation in radians.")
        .def_readonly("rotation_speed", &State::rotationSpeed, "Turning speed in turns per second.")
        .def_readonly("rotation_accel", &State::rotationAccel, "Change of the turning speed, turns per second squared.");
}

// A 32-bit float as its shortest decimal that reads back the same: 0.6, not 0.6000000238418579.
std::string shortest(float value) {
    // The longest shortest-form float, such as -1.17549435e-38, takes about 15 characters, so 32
    // leave room and the error code needs no check.
    char digits[32];
    // The float overload is what gives 0.6; widening the value to double first would print the
    // digits of the nearest double instead. The output does not depend on the locale.
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // to_chars writes no terminating zero, so the string is built from the two pointers.
    return std::string(digits, end);
}

// The part that the three entity reprs share; each caller adds its class name, its own number and
// the closing bracket. An object may read Object(session_id=3, x=0.6, y=0.25, state='added',
// symbol_id=7).
std::string positionText(const EntityState& state) {
    return "session_id=" + std::to_string(state.sessionId) + ", x=" + shortest(state.x) + ", y=" + shortest(state.y) +
           ", state='" + state.state + "'";
}

// Registers the three entity classes, which must happen before a value of one of these types can
// be turned into a Python object. No constructor is bound, so a script can receive entities but
// calling Object(), Cursor() or Blob() raises TypeError.
void defineEntities(py::module_& m) {
    py::class_<ObjectState> object(m, "Object", "A tagged object as it was at one moment: a copy, which stays as it is.");
    // The helpers take the class by reference and add to the same Python type, so the order of the
    // calls matters only for reading the code.
    defineCommonFields(object);
    defineRotation(object);
    object.def_readonly("symbol_id", &ObjectState::symbolId, "The fiducial marker's id.")
        .def("__repr__", [](const ObjectState& o) {
            return "Object(" + positionText(o) + ", symbol_id=" + std::to_string(o.symbolId) + ")";
        });

    py::class_<CursorState> cursor(m, "Cursor", "A touch as it was at one moment: a copy, which stays as it is.");
    defineCommonFields(cursor);
    // Cursors skip defineRotation, so a script that reads angle from one gets AttributeError. Code
    // that handles entities of every type has to check the type first.
    cursor.def_readonly("cursor_id", &CursorState::cursorId, "The touch's small number: the lowest free one, reused after it lifts.")
        .def("__repr__", [](const CursorState& c) {
            return "Cursor(" + positionText(c) + ", cursor_id=" + std::to_string(c.cursorId) + ")";
        });

    py::class_<BlobState> blob(m, "Blob", "An untagged blob as it was at one moment: a copy, which stays as it is.");
    defineCommonFields(blob);
    // A blob has both the shared rotation fields and its own extents, while its repr shows only
    // the position, state and number, which keeps a printed event short.
    defineRotation(blob);
    blob.def_readonly("blob_id", &BlobState::blobId, "The blob's small number, handed out and reused like a cursor id.")
        .def_readonly("width", &BlobState::width, "Extent along its own first axis, normalised to the surface.")
        .def_readonly("height", &BlobState::height, "Extent along its own second axis, normalised to the surface.")
        .def_readonly("area", &BlobState::area, "Its area as a part of the surface's.")
        .def("__repr__", [](const BlobState& b) {
            return "Blob(" + positionText(b) + ", blob_id=" + std::to_string(b.blobId) + ")";
        });
}

// Binds what the event iterator yields and the iterator itself. Since type and entity are None for
// a refresh, a loop has to look at kind before it uses the entity. Neither class can be
// constructed from Python.
void defineEvents(py::module_& m) {
    py::class_<PythonEvent>(m, "Event", "One change a client received, as Client.events() yields it.")
        .def_readonly("kind", &PythonEvent::kind, "'add', 'update', 'remove' or 'refresh' (the end of a frame).")
        .def_readonly("type", &PythonEvent::type, "'object', 'cursor' or 'blob'; None for a refresh.")
        .def_readonly("entity", &PythonEvent::entity,
                      "The Object, Cursor or Blob as the change left it (state 'removed' for a removal); None for a refresh.")
        .def_readonly("profile", &PythonEvent::profile, "'2Dobj', '2Dcur' or '2Dblb'; 'tuio2' for a TUIO 2.0 frame, of every kind.")
        .def_readonly("source_id", &PythonEvent::sourceId, "The source that sent it, 0 for the default one.")
        .def_readonly("time", &PythonEvent::time, "Session seconds when its frame arrived.")
        .def("__repr__", [](const PythonEvent& e) {
            // Going through Python's repr quotes the strings, leaves None bare and nests the
            // entity's own repr. A refresh reads Event(kind='refresh', type=None, profile='2Dcur',
            // source_id=0, entity=None). The time is left out, so two events that print alike may
            // still differ.
            return "Event(kind=" + py::repr(e.kind).cast<std::string>() + ", type=" + py::repr(e.type).cast<std::string>() +
                   ", profile=" + py::repr(e.profile).cast<std::string>() + ", source_id=" + std::to_string(e.sourceId) +
                   ", entity=" + py::repr(e.entity).cast<std::string>() + ")";
        });

    // A for loop calls __iter__ even on an iterator, hence the method that returns self. Two loops
    // over the same object therefore continue from one position and do not start again.
    py::class_<EventIterator>(m, "EventIterator", "The iterator of Client.events().")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &EventIterator::next);
}

// In the constructor, port may be given by position but endpoint only by keyword, and None becomes
// an empty optional through pybind11/stl.h. Leaving a with block closes the client whether or not
// the block raised; __exit__ takes the three exception arguments as py::args and returns None, so
// an exception goes on to the caller.
void defineClient(py::module_& m) {
    // The call guard on objects, cursors and blobs gives up the interpreter's lock for the C++
    // call and takes it back before the result becomes a list. Those methods must therefore not
    // touch Python objects. The others enter with the lock held; since listeners run on the
    // receive thread under that same lock, waiting for that thread without giving it up could
    // deadlock. keep_alive<0, 1> ties the client to the iterator it returns, so that "for event in
    // Client().events()" does not lose its client while looping.
    py::class_<PythonClient>(m, "Client", R"(Receives TUIO on a UDP port, from its creation until close().

Client(port=3333) binds the port on every local address and receives on a
thread of its own. Client(endpoint="tcp://HOST:PORT") receives over another
transport instead, written as the tools write it: "udp://[HOST]:PORT",
"tcp://HOST:PORT" (to a sender that listens; reconnects by itself),
"tcp-listen://[HOST]:PORT" (senders connect here) or "ws://HOST:PORT/PATH". Use it as a context manager, or call close(). Read what
it tracks with objects(), cursors() and blobs(), follow the changes with
listeners (add_listener) or with the iterator events(), and see what
arrived with statistics().

Raises ValueError for a port outside 1..65535 or text that is no endpoint,
and OSError when the port cannot be bound.)")
        .def(py::init<int, const std::optional<std::string>&>(), py::arg("port") = 3333, py::kw_only(),
             py::arg("endpoint") = py::none())
        .def("close", &PythonClient::close, R"(Stops receiving. Listeners are let go of and every events() iterator ends
once it has yielded what was queued. A second close does nothing.)")
        .def_property_readonly("closed", &PythonClient::isClosed, "Whether close() was called.")
        .def_property_readonly("port", &PythonClient::port, "The port it receives on, also the one the system chose for port 0; 0 when it connects to its sender.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PythonClient& client, const py::args&) { client.close(); })
        .def("objects", &PythonClient::objects, py::call_guard<py::gil_scoped_release>(),
             "The tagged objects tracked now, every source's, as a list of Object copies.")
        .def("cursors", &PythonClient::cursors, py::call_guard<py::gil_scoped_release>(),
             "The touches tracked now, every source's, as a list of Cursor copies.")
        .def("blobs", &PythonClient::blobs, py::call_guard<py::gil_scoped_release>(),
             "The blobs tracked now, every source's, as a list of Blob copies.")
        .def("statistics", &PythonClient::statistics, R"(What arrived since the client was made, as a dict with the keys and
meanings of a line of marovin-log --stats --json: 'datagrams', 'bytes',
'malformed', 'unknown', and 'profiles', one dict for each source and
profile that sent a frame ('source_id', 'source', 'profile', 'frames',
'late', 'missed', 'unsequenced', 'tracked', 'interval_p50_ms',
'interval_p99_ms'). 'length' is the seconds counted; 'final' is True once
the client is closed.)")
        .def("add_listener", &PythonClient::addListener, py::arg("listener"), R"(Calls the listener's methods for every change: any object with some of
the methods of marovin.Listener (add_object(obj), update_cursor(cur),
refresh(time, profile, source_id), ...), looked up now. They run on the
client's receive thread with the interpreter's lock held, all of a frame's
at once when the frame is applied, then refresh. An exception from one is
written to sys.stderr in one line and the calls go on. TypeError when the
object has none of the methods, ValueError once closed.)")
        .def("remove_listener", &PythonClient::removeListener, py::arg("listener"),
             "Stops calling the listener; ValueError when it is not one of this client's.")
        .def("events", &PythonClient::events, py::arg("timeout") = py::none(), py::keep_alive<0, 1>(),
             R"(Yields the changes that arrive from now on as Event values, for a script
that wants no threads. Each wait for the next one lasts at most timeout
seconds (None: for ever); the iteration ends when none came in that time,
or when the client is closed. Events arrive between calls too: a loop may
call events(timeout=0) now and then to take what came. At most 65536 wait
to be taken; further ones are dropped with one line on standard error.
Waits let other threads run and end with KeyboardInterrupt at Ctrl-C.)");
}

// The entity behind a handle; ValueError once it is gone.
template <class Entity>
Entity* live(const SentEntity<Entity>& handle) {
    // Asked anew at each property read, because the entity can be removed between two reads. The
    // pointer is borrowed: callers use it for one getter and do not keep it.
    Entity* entity = handle.entity();
    if (entity == nullptr) throw py::value_error("the entity was removed, or its sender closed");
    return entity;
}

// Binds what the three kinds of handle share, with the number's Python name given by the caller:
// symbol_id, cursor_id or blob_id. The class is returned so that the caller can chain the getters
// that only its kind has.
template <class Handle>
py::class_<Handle> defineHandle(py::module_& m, const char* name, const char* doc, const char* numberName,
                                const char* numberDoc) {
    py::class_<Handle> type(m, name, doc);
    // The session id and the number are stored in the handle, so they can still be read after the
    // entity is gone. x and y go through live and raise ValueError then. registered asks the
    // handle directly, which lets a script test it without catching an exception.
    type.def_readonly("session_id", &Handle::sessionId, "Its session id.")
        .def_readonly(numberName, &Handle::number, numberDoc)
        .def_property_readonly(
            "registered", [](const Handle& h) { return h.entity() != nullptr; },
            "Whether it is still registered, not removed and its sender not closed.")
        .def_property_readonly("x", [](const Handle& h) { return live(h)->getX(); }, "Position across, 0..1.")
        .def_property_readonly("y", [](const Handle& h) { return live(h)->getY(); }, "Position down, 0..1.");
    // A py::class_ is only a reference to the Python type, so returning it by value makes no
    // second class.
    return type;
}

void defineSender(py::module_& m) {
    // Holds the sender as a Python object and not as a C++ reference, so the sender stays alive as
    // long as the context manager does, even in "with Sender().frame()". An empty time is passed
    // on as it is, for initFrame to resolve on entry.
    struct Frame {
        py::object sender;
        std::optional<double> time;
    };
    // Making a Frame opens nothing: the frame begins at __enter__ and is committed at __exit__.
    // Since __exit__ returns None, an exception in the block is not swallowed, but the changes
    // made before it are still committed. __exit__ runs only if __enter__ succeeded, so a failing
    // initFrame is not followed by a commit.
    py::class_<Frame>(m, "Frame", "The context manager of Sender.frame().")
        .def("__enter__",
             [](Frame& frame) {
                 // The cast to a reference reaches the sender itself; a cast to a value would ask
                 // for a copy.
                 frame.sender.cast<PythonSender&>().initFrame(frame.time);
                 // The value that "as" binds, so "with sender.frame() as s" gives the sender and
                 // not the Frame.
                 return frame.sender;
             })
        .def("__exit__", [](Frame& frame, const py::args&) { frame.sender.cast<PythonSender&>().commitFrame(); });

    // The angle goes through live like the position, so it raises ValueError for a removed object.
    // The handle classes are registered before Sender because pybind11 writes the signatures into
    // the docstrings when a method is defined, and a type still unknown then appears under its C++
    // name.
    defineHandle<SentObject>(m, "SentObject", "A tagged object that a Sender created and sends.", "symbol_id",
                             "Its symbol id.")
        .def_property_readonly("angle", [](const SentObject& h) { return live(h)->getAngle(); }, "Radians.");
    // Nothing is chained here: a touch has no rotation or extent beyond the shared x and y.
    defineHandle<SentCursor>(m, "SentCursor", "A touch that a Sender created and sends.", "cursor_id",
                             "The cursor id the sender gave it.");
    defineHandle<SentBlob>(m, "SentBlob", "A blob that a Sender created and sends.", "blob_id",
                           "The blob id the sender gave it.")
        .def_property_readonly("angle", [](const SentBlob& h) { return live(h)->getAngle(); }, "Radians.")
        .def_property_readonly("width", [](const SentBlob& h) { return live(h)->getWidth(); }, "Normalised.")
        .def_property_readonly("height", [](const SentBlob& h) { return live(h)->getHeight(); }, "Normalised.")
        .def_property_readonly("area", [](const SentBlob& h) { return live(h)->getArea(); }, "Normalised.");

    // PythonSender::remove is overloaded on the handle type, so overload_cast picks one version
    // for each Python name; passing a cursor's handle to remove_object raises TypeError. The stop
    // and remove_untouched methods are templates, named once for each TUIO type. No method here
    // has a call guard, so each is entered with the interpreter's lock held. Only add_object has a
    // default angle; update_object and the blob methods need it spelled out, which keeps a
    // forgotten angle from turning an entity back to 0.
    py::class_<PythonSender>(m, "Sender", R"(Sends TUIO frames to one receiver over UDP.

Sender(host="127.0.0.1", port=3333, packet_size=1500) keeps a registry of
objects, cursors and blobs that the application changes frame by frame
(Sender(endpoint="tcp-listen://:3333") sends over another transport, written
as for Client; receivers that connect to a listening sender get the whole
state at once):

    with marovin.Sender() as sender:
        with sender.frame():
            touch = sender.add_cursor(0.5, 0.5)
        with sender.frame():
            sender.update_cursor(touch, 0.6, 0.5)

A frame sends set messages for what it touched. Handles of removed
entities, and of a closed sender, raise ValueError. Raises ValueError for a
port outside 1..65535, a packet size outside 576..65507 or text that is no
endpoint, OSError when the host cannot be resolved or the endpoint opened.)")
        .def(py::init<const std::string&, int, int, const std::optional<std::string>&>(), py::arg("host") = "127.0.0.1",
             py::arg("port") = 3333, py::arg("packet_size") = 1500, py::kw_only(), py::arg("endpoint") = py::none())
        .def("close", &PythonSender::close, "Announces empty profiles to the receiver and frees every entity.")
        .def_property_readonly("closed", &PythonSender::isClosed, "Whether close() was called.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PythonSender& sender, const py::args&) { sender.close(); })
        .def("init_frame", &PythonSender::initFrame, py::arg("time") = py::none(),
             "Opens the next frame at time, in session seconds (None: now). Sends nothing.")
        .def("commit_frame", &PythonSender::commitFrame,
             "Sends what the frame changed, or a keep-alive once a second for an unchanged profile.")
        .def(
            "frame",
            [](py::object self, std::optional<double> time) { return Frame{std::move(self), time}; },
            py::arg("time") = py::none(),
            "A context manager: init_frame(time) on entry, commit_frame() when the block ends, however it ends.")
        .def_property_readonly("frame_id", &PythonSender::frameId, "The current frame's number.")
        .def_property_readonly("frame_time", &PythonSender::frameTime, "The current frame's time, session seconds.")
        .def("add_object", &PythonSender::addObject, py::arg("symbol_id"), py::arg("x"), py::arg("y"),
             py::arg("angle") = 0.0f, "Registers a tagged object at (x, y), angle in radians; a SentObject.")
        .def("update_object", &PythonSender::updateObject, py::arg("object"), py::arg("x"), py::arg("y"),
             py::arg("angle"), "Moves and turns it in this frame.")
        .def("remove_object", py::overload_cast<const SentObject&>(&PythonSender::remove), py::arg("object"),
             "Removes it; its handle is no longer registered.")
        .def("add_cursor", &PythonSender::addCursor, py::arg("x"), py::arg("y"),
             "Registers a touch at (x, y), numbered by the sender; a SentCursor.")
        .def("update_cursor", &PythonSender::updateCursor, py::arg("cursor"), py::arg("x"), py::arg("y"),
             "Moves it in this frame.")
        .def("remove_cursor", py::overload_cast<const SentCursor&>(&PythonSender::remove), py::arg("cursor"),
             "Removes it; its handle is no longer registered.")
        .def("add_blob", &PythonSender::addBlob, py::arg("x"), py::arg("y"), py::arg("angle"), py::arg("width"),
             py::arg("height"), py::arg("area"),
             "Registers a blob: angle in radians, width, height and area normalised to the surface; a SentBlob.")
        .def("update_blob", &PythonSender::updateBlob, py::arg("blob"), py::arg("x"), py::arg("y"), py::arg("angle"),
             py::arg("width"), py::arg("height"), py::arg("area"), "Moves, turns and resizes it in this frame.")
        .def("remove_blob", py::overload_cast<const SentBlob&>(&PythonSender::remove), py::arg("blob"),
             "Removes it; its handle is no longer registered.")
        .def("stop_untouched_moving_objects", &PythonSender::stopUntouchedMoving<TUIO::TuioObject>,
             "Stops the objects this frame did not touch that still move.")
        .def("stop_untouched_moving_cursors", &PythonSender::stopUntouchedMoving<TUIO::TuioCursor>,
             "Stops the cursors this frame did not touch that still move.")
        .def("stop_untouched_moving_blobs", &PythonSender::stopUntouchedMoving<TUIO::TuioBlob>,
             "Stops the blobs this frame did not touch that still move.")
        .def("remove_untouched_stopped_objects", &PythonSender::removeUntouchedStopped<TUIO::TuioObject>,
             "Removes the objects this frame did not touch that do not move.")
        .def("remove_untouched_stopped_cursors", &PythonSender::removeUntouchedStopped<TUIO::TuioCursor>,
             "Removes the cursors this frame did not touch that do not move.")
        .def("remove_untouched_stopped_blobs", &PythonSender::removeUntouchedStopped<TUIO::TuioBlob>,
             "Removes the blobs this frame did not touch that do not move.")
        .def("enable_periodic_messages", &PythonSender::enablePeriodicMessages, py::arg("interval") = 1,
             "Sends the complete state at once and then every interval seconds (at least 1), from a thread of its own.")
        .def("disable_periodic_messages", &PythonSender::disablePeriodicMessages,
             "Stops the periodic messages, waiting for their thread to end.")
        .def("send_full_messages", &PythonSender::sendFullMessages, "Sends every registered entity now.")
        .def_property("source_name", &PythonSender::getSourceName, &PythonSender::setSourceName,
                      "The name every later bundle carries in a source message (name@address); '' for none.")
        .def_property("full_update", &PythonSender::getFullUpdate, &PythonSender::setFullUpdate,
                      "Whether a commit sends every registered entity of a changed profile, not only the touched ones.");
}

}  // namespace

// The name must match the extension's file name, since Python looks for an init function built
// from it. The body runs at the first import, and an exception from it makes that import fail. The
// atexit registration comes last, so it is made only when every class was defined. atexit calls
// its functions in reverse order, so those a script registers after the import run before closeAll
// and still find its clients as it left them.
PYBIND11_MODULE(_marovin, m) {
    m.doc() = "Receives and sends TUIO 1.1 (OSC over UDP): the module behind the package marovin.";
    m.attr("__version__") = MAROVIN_VERSION;
    // Entities come first so that the signatures defined after them can use their Python names.
    defineEntities(m);
    defineEvents(m);
    defineClient(m);
    defineSender(m);
    // Before the interpreter goes, while threads can still take its lock.
    py::module_::import("atexit").attr("register")(py::cpp_function(&PythonClient::closeAll));
}
