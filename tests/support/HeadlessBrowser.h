#ifndef MAROVIN_TESTS_SUPPORT_HEADLESSBROWSER_H
#define MAROVIN_TESTS_SUPPORT_HEADLESSBROWSER_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/JsonValue.h"
#include "support/WebClient.h"

// A picture read back from the browser: 8-bit RGB, rows top down.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    struct Rgb {
        int r, g, b;
    };
    // Nothing past the edges: a point outside reads as white.
    Rgb at(double x, double y) const;
};

// Debian's chromium, headless, driven through its DevTools protocol over a
// WebSocket on 127.0.0.1: one page, at a fixed window size and scale 1.
class HeadlessBrowser {
public:
    // Throws std::runtime_error when the browser does not come up in time.
    HeadlessBrowser(int width, int height);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    void navigate(const std::string& url);
    // The value of a JavaScript expression in the page, as JSON text.
    std::string evaluate(const std::string& expression);
    // Evaluates until the expression's JSON text is the one wanted; false on timeout.
    bool waitFor(const std::string& expression, const std::string& wanted, std::chrono::milliseconds timeout);
    // A screenshot of the window, also written as NAME.png into the
    // browser's directory, which goes with the browser unless kept, and
    // into $MAROVIN_SCREENSHOT_DIR when that is set.
    RgbImage screenshot(const std::string& name);
    const std::string& directory() const { return dir; }
    void keepScreenshots() { keep = true; }
    // Any DevTools command, its parameters as JSON text: its result. Throws
    // std::runtime_error for an error or no answer in time.
    JsonValue call(const std::string& method, const std::string& params);

private:
    std::string dir;
    std::unique_ptr<ChildProcess> browser;
    std::unique_ptr<WebSocketClient> page;
    int nextId = 1;
    bool keep = false;
};

#endif
