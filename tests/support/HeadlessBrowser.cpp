/*
 * Starts a browser process, finds its debugging port and page, and then turns each request into a
 * JSON command with a matching reply. The constructor goes from the port file to the page list to
 * the WebSocket, and needs each step before the next. Navigation, evaluation and screenshots all
 * pass through call(), which handles one command at a time and waits for its answer. Screenshots
 * come back as base64 PNG and are converted to PPM, so that the pixels can be read without a PNG
 * decoder here.
 */
#include "support/HeadlessBrowser.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

const auto startTimeout = 60s;
const auto callTimeout = 30s;

std::string decodeBase64(const std::string& text) {
    std::string out;
    int bits = 0;
    unsigned value = 0;  // the bits not yet written, at most 14
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '+') digit = 62;
        else if (c == '/') digit = 63;
        else continue;  // padding
        // Each character adds six bits and a byte leaves as soon as eight are there. For TQ== the
        // digits 19 and 16 make 1232; shifted right by the 4 spare bits that is 77, the letter M,
        // and the spare bits are never written. The mask drops bits already written, so value
        // stays small however long the text is.
        value = ((value << 6) | unsigned(digit)) & 0x3fffu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xff);
        }
    }
    return out;
}

// A JSON string literal for a command's parameters.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

RgbImage readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    RgbImage image;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to have a whitespace value.
    in.get();
    if (magic != "P6" || maxValue != 255) throw std::runtime_error("not an 8-bit PPM: " + path);
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
    if (!in) throw std::runtime_error("short PPM: " + path);
    return image;
}

}  // namespace

RgbImage::Rgb RgbImage::at(double x, double y) const {
    int px = int(x), py = int(y);
    if (px < 0 || py < 0 || px >= width || py >= height) return {255, 255, 255};
    // Three bytes per pixel, row after row: in a picture 4 pixels wide, (1, 2) starts at (2 * 4 +
    // 1) * 3 = 27.
    std::size_t i = (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

HeadlessBrowser::HeadlessBrowser(int width, int height) {
    char pattern[] = "/tmp/marovin-browser-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no temporary directory");
    dir = pattern;
    std::vector<std::string> argv = {"chromium", "--headless=new", "--disable-gpu", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--no-first-run",
                                     "--disable-extensions", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
                                     "--user-data-dir=" + dir + "/profile",
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "--force-device-scale-factor=1", "about:blank"};
    // Chromium refuses to start as root with its sandbox on. The option goes in after the program
    // name, which must stay first.
    if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
    browser = std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, ChildProcess::ErrorOutput::Discarded);

    // The browser writes the port it chose into its profile directory.
    int port = 0;
    for (auto deadline = std::chrono::steady_clock::now() + startTimeout; port == 0;) {
        std::ifstream active(dir + "/profile/DevToolsActivePort");
        // The file may not exist yet or may still be empty; a failed read puts port back to 0 and
        // the loop tries again. A browser that has already exited ends the wait early.
        if (!(active >> port)) port = 0;
        if (port == 0) {
            if (std::chrono::steady_clock::now() > deadline || browser->waitForExit(0ms))
                throw std::runtime_error("chromium did not open its DevTools port");
            std::this_thread::sleep_for(50ms);
        }
    }
    // The [^}]* cannot cross a closing brace, so the type and the URL must belong to the same
    // entry of the list. Only the path is captured, since the port is known already.
    const std::regex pageUrl(R"re("type":\s*"page",[^}]*"webSocketDebuggerUrl":\s*"ws://[^/"]*(/devtools/page/[^"]+)")re");
    for (auto deadline = std::chrono::steady_clock::now() + startTimeout;;) {
        // The port can be open before a page is listed, so the list is fetched anew until one
        // appears or time runs out.
        std::string list = rawHttpExchange(port, "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                           callTimeout);
        std::smatch m;
        if (std::regex_search(list, m, pageUrl)) {
            page = std::make_unique<WebSocketClient>(port, m[1].str(), WebSocketClient::Options{}, callTimeout);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("chromium shows no page: " + list);
        std::this_thread::sleep_for(50ms);
    }
}

HeadlessBrowser::~HeadlessBrowser() {
    // The connection goes first, then the process, and the directory last, so that the browser is
    // told to stop before its profile is deleted. With keep set only the profile goes and the
    // screenshots stay.
    page.reset();
    browser->stop(5s);
    ChildProcess::run({"rm", "-rf", keep ? dir + "/profile" : dir}, {}, 30s);
}

JsonValue HeadlessBrowser::call(const std::string& method, const std::string& params) {
    int id = nextId++;
    std::string command = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}";
    if (!page->write(command, callTimeout)) throw std::runtime_error("cannot send " + method);
    // Events come in between; the answer carries the id.
    for (auto deadline = std::chrono::steady_clock::now() + callTimeout; std::chrono::steady_clock::now() < deadline;) {
        std::optional<std::string> message = page->read(callTimeout);
        if (!message) break;
        JsonValue reply = JsonValue::parse(*message);
        auto found = reply.object().find("id");
        // Events have no id, and an answer with another id belongs to a different command; both
        // are passed over.
        if (found == reply.object().end() || int(found->second.number()) != id) continue;
        if (reply.object().count("error")) throw std::runtime_error(method + " failed: " + *message);
        return reply["result"];
    }
    throw std::runtime_error("no answer to " + method);
}

void HeadlessBrowser::navigate(const std::string& url) { call("Page.navigate", "{\"url\":" + quoted(url) + "}"); }

std::string HeadlessBrowser::evaluate(const std::string& expression) {
    // Stringifying in the page makes every value arrive as text: the number 3 as 3, the string a
    // as "a" with its quotes, which waitFor's wanted text must therefore include.
    JsonValue result = call("Runtime.evaluate", "{\"expression\":" + quoted("JSON.stringify(" + expression + ")") +
                                                    ",\"returnByValue\":true}");
    const JsonValue& value = result["result"];
    auto text = value.object().find("value");
    // JSON.stringify gives undefined for an undefined value, and the reply then carries no value
    // member.
    return text == value.object().end() ? "undefined" : text->second.string();
}

bool HeadlessBrowser::waitFor(const std::string& expression, const std::string& wanted,
                              std::chrono::milliseconds timeout) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
        if (evaluate(expression) == wanted) return true;
    }
    return false;
}

RgbImage HeadlessBrowser::screenshot(const std::string& name) {
    JsonValue shot = call("Page.captureScreenshot", "{\"format\":\"png\"}");
    std::string png = dir + "/" + name + ".png";
    std::string bytes = decodeBase64(shot["data"].string());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // convert opens it.
    std::ofstream(png, std::ios::binary) << bytes;
    // For pictures of the page elsewhere, such as the README's.
    if (const char* copies = std::getenv("MAROVIN_SCREENSHOT_DIR"))
        std::ofstream(std::string(copies) + "/" + name + ".png", std::ios::binary) << bytes;
    std::string ppm = dir + "/" + name + ".ppm";
    ChildProcess::Result converted = ChildProcess::run({"convert", png, "-depth", "8", "ppm:" + ppm}, {}, 60s);
    if (converted.status != 0) throw std::runtime_error("convert failed: " + converted.err);
    RgbImage image = readPpm(ppm);
    // The PPM is only a step on the way to the pixels; the PNG stays in the directory.
    unlink(ppm.c_str());
    return image;
}
