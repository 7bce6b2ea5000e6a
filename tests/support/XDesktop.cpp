/*
 * Drives and inspects an X display for window tests in two ways. Window searches, key presses,
 * pointer moves and screen grabs run short-lived tools with DISPLAY set to this display, mostly
 * through tool(), which turns a non-zero exit into an exception. The cursor check and the close
 * request use the object's own Xlib connection, opened in the constructor and closed in the
 * destructor.
 */
#include "support/XDesktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

using namespace std::chrono_literals;

XDesktop::XDesktop(std::string display) : displayName(std::move(display)) {
    connection = XOpenDisplay(displayName.c_str());
    if (connection == nullptr) throw std::runtime_error("cannot open display " + displayName);
}

XDesktop::~XDesktop() { XCloseDisplay(connection); }

// Runs an X tool on this display and returns its standard output.
std::string XDesktop::tool(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Result result = ChildProcess::run(argv, {"DISPLAY=" + displayName}, 20s);
    if (result.status != 0) throw std::runtime_error(name + " failed: " + result.err);
    return result.out;
}

std::optional<unsigned long> XDesktop::findWindow(const std::string& title, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search runs before the deadline is checked, so even a zero timeout gets one look. The
    // anchors make the pattern cover the whole title: "Table" does not find "Table 2".
    do {
        // xdotool search ends with status 1 when nothing matches.
        ChildProcess::Result found = ChildProcess::run(
            {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, {"DISPLAY=" + displayName}, 20s);
        unsigned long window;
        // The output holds one window number per line, and the extraction stops after the first.
        // Empty output fails to parse and counts as not found.
        if (found.status == 0 && std::istringstream(found.out) >> window) return window;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

XDesktop::Geometry XDesktop::geometry(unsigned long window) {
    std::istringstream shell(tool("xdotool", {"getwindowgeometry", "--shell", std::to_string(window)}));
    // A value the tool does not print stays -1.
    Geometry g{-1, -1, -1, -1};
    for (std::string line; std::getline(shell, line);) {
        // The output is lines of NAME=number: "WIDTH=800" splits into "WIDTH" and 800. Names not
        // listed below are parsed and ignored, but a value that is not a number makes stoi throw.
        std::string name = line.substr(0, line.find('='));
        int value = std::stoi(line.substr(line.find('=') + 1));
        if (name == "X") g.x = value;
        if (name == "Y") g.y = value;
        if (name == "WIDTH") g.width = value;
        if (name == "HEIGHT") g.height = value;
    }
    return g;
}

std::string XDesktop::title(unsigned long window) {
    std::string name = tool("xdotool", {"getwindowname", std::to_string(window)});
    // The tool ends its output with a newline that is not part of the title.
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// The viewer acts on the press. A press can end it (Escape), and its windows
// may then be gone before the release arrives, so only the press must succeed.
void XDesktop::pressKey(unsigned long window, const std::string& key) {
    tool("xdotool", {"keydown", "--window", std::to_string(window), key});
    ChildProcess::run({"xdotool", "keyup", "--window", std::to_string(window), key}, {"DISPLAY=" + displayName},
                      20s);
}

void XDesktop::movePointer(int x, int y) { tool("xdotool", {"mousemove", std::to_string(x), std::to_string(y)}); }

XwdImage XDesktop::grabScreen() { return XwdImage(tool("xwd", {"-root", "-silent"})); }

bool XDesktop::pointerHidden() {
    XFixesCursorImage* cursor = XFixesGetCursorImage(connection);
    if (cursor == nullptr) throw std::runtime_error("no cursor image");
    bool hidden = true;
    // Pixels are ARGB in the low 32 bits of an unsigned long, which may be 64 bits wide, hence the
    // mask after the shift. A single pixel such as 0x01000000, with alpha 1, is enough to make the
    // cursor count as visible.
    for (int i = 0; i < cursor->width * cursor->height; ++i) hidden &= (cursor->pixels[i] >> 24 & 0xff) == 0;
    XFree(cursor);
    return hidden;
}

void XDesktop::closeWindow(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    if (XSendEvent(connection, window, False, NoEventMask, &event) == 0)
        throw std::runtime_error("cannot send WM_DELETE_WINDOW");
    // Xlib buffers requests; this flushes them and waits until the server has processed them, so
    // the message is on its way when the method returns.
    XSync(connection, False);
}
