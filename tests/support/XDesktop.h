#ifndef MAROVIN_TESTS_SUPPORT_XDESKTOP_H
#define MAROVIN_TESTS_SUPPORT_XDESKTOP_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/XwdImage.h"

typedef struct _XDisplay Display;

// What a user does and sees on an X display: finds windows, presses keys,
// looks at the screen and the mouse cursor, closes windows. Keys and window
// lookups go through xdotool, screen grabs through xwd.
class XDesktop {
public:
    struct Geometry {
        int x, y, width, height;
    };

    // Throws std::runtime_error when the display cannot be opened.
    explicit XDesktop(std::string display);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // The first visible window titled exactly so, once one appears.
    std::optional<unsigned long> findWindow(const std::string& title, std::chrono::milliseconds timeout);
    Geometry geometry(unsigned long window);
    std::string title(unsigned long window);
    // A key press and release sent to the window, named as xdotool names keys ("v", "F1", "Escape").
    void pressKey(unsigned long window, const std::string& key);
    void movePointer(int x, int y);
    XwdImage grabScreen();
    // Whether the mouse cursor shown now is fully transparent.
    bool pointerHidden();
    // What a window manager's close button does: WM_DELETE_WINDOW to the window.
    void closeWindow(unsigned long window);

private:
    std::string tool(const std::string& name, const std::vector<std::string>& args);

    std::string displayName;
    Display* connection;
};

#endif
