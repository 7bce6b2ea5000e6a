#include "viewer/Marovin.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <string>

#include "tuio/TuioBlob.h"
#include "tuio/TuioContainer.h"

using TUIO::TuioBlob;
using TUIO::TuioCursor;
using TUIO::TuioObject;

namespace {

const int defaultPort = 3333;
const char* const usage =
    "usage: Marovin [port]\n"
    "Shows the objects a TUIO tracker sends to the UDP port (3333). Keys:\n"
    "  v    the event log on standard output, on or off (off at start)\n"
    "  o    the overlay, on or off (off at start): touches as circles with their\n"
    "       cursor ids, symbol ids, each source's name and frames per second\n"
    "  F1   window or fullscreen\n"
    "  ESC  quit\n";
const int frameDelayMs = 40;
// The window height divided by this is half the side of a square.
const int squareDivisor = 20;
const double pi = 3.141592653589793;
// A blob's ellipse: its shade and the number of straight edges it is drawn
// with (fewer than a pixel away from the true curve for any blob that fits
// the window).
const float blobGrey = 0.5f;
const int ellipseSegments = 96;
const char* const label = "Hola Tirm";
// The overlay: its blue, a touch's circle (about a fingertip; drawn with as
// many edges as an ellipse), where a cursor id goes beside it, and the
// spacing of the lines of the sources' rates, in pixels.
const float overlayBlue[3] = {0.12f, 0.37f, 0.75f};
const int touchRadius = 16;
const int touchLabelDx = 20, touchLabelDy = -12;
// A symbol id's base line lies this far below its object's centre, which so
// lies about half-way up its digits.
const int symbolIdDrop = 4;
const int lineSpacing = 14;
const int margin = 10;

// Prints the reason with SDL's error text, shuts SDL down and ends the process.
[[noreturn]] void failStart(const char* reason) {
    std::cerr << reason << SDL_GetError() << std::endl;
    SDL_Quit();
    std::exit(1);
}

// The argument as strtol reads it in base 10. A number beyond int is held
// at the nearest int rather than cut to its low bits, which could turn a
// mistyped huge number into a real port.
int portFromArgument(const char* argument) {
    long value = std::strtol(argument, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace

Marovin::Marovin(int port)
    : verbose(false),
      fullscreen(false),
      fullscreenWidth(1024),
      fullscreenHeight(768),
      windowWidth(640),
      windowHeight(480),
      standardOutput(std::cout, STDOUT_FILENO),
      eventLog(std::cout) {
    tuioClient = new TUIO::TuioClient(port);
    tuioClient->addTuioListener(this);
    tuioClient->connect(false);
    // The client has said why on standard error.
    if (!tuioClient->isConnected()) {
        SDL_Quit();
        std::exit(1);
    }

    if (SDL_Init(SDL_INIT_VIDEO) < 0) failStart("SDL could not be initialized: ");

    Uint32 flags = SDL_OPENGL | SDL_DOUBLEBUF;
    if (fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        width = fullscreenWidth;
        height = fullscreenHeight;
        flags |= SDL_FULLSCREEN;
    } else {
        width = windowWidth;
        height = windowHeight;
    }
    videoSurface = SDL_SetVideoMode(width, height, 32, flags);
    if (videoSurface == nullptr) failStart("Could not open window: ");

    // One unit is one pixel, the origin is the top-left corner, y grows downwards.
    glClearColor(1, 1, 1, 0);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, height, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    SDL_WM_SetCaption("Marovin", nullptr);
}

// SDL is already shut down by the quit that ended the main loop. A
// listener call that waits for a stalled standard output gives up at the
// stop, so the receive thread can be joined.
Marovin::~Marovin() {
    standardOutput.stop();
    tuioClient->disconnect();
    delete tuioClient;
}

void Marovin::entityEvent(const EntityEvent& event) {
    if (verbose) eventLog.write(event);
}

void Marovin::run() {
    running = true;
    do {
        drawFrame();
        processEvents();
        SDL_Delay(frameDelayMs);
    } while (running);
}

// Each lock is held from before its snapshot until the last entity has been
// read, so no entity can be freed or changed while it is read. Only the
// values are read under the locks; drawing them, which takes far longer on a
// software renderer, comes after, so the receive thread never waits for the
// renderer. The buffer swap comes last.
void Marovin::drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    readBlobs();
    readObjects();
    drawEllipses();
    drawSquares();

    // The label lies on top of everything while anything is tracked. One
    // pass gives the same pixels as writing it after each square, where each
    // later copy covered the squares drawn before it.
    if (!placements.empty() || !blobShapes.empty()) {
        // The raster position takes the current colour, so the colour comes first.
        glColor3f(0, 0, 0);
        glRasterPos2f(10, 10);
        drawString(label);
    }
    if (overlay) drawOverlay();

    SDL_GL_SwapBuffers();
}

void Marovin::readObjects() {
    placements.clear();
    tuioClient->lockObjectList();
    symbolMarks.clear();
    for (TuioObject* tobj : tuioClient->getTuioObjects()) {
        placements.push_back({tobj->getX(), tobj->getY(), tobj->getAngle()});
        if (overlay) symbolMarks.push_back({tobj->getX(), tobj->getY(), tobj->getSymbolID()});
    }
    tuioClient->unlockObjectList();
}

void Marovin::readCursors() {
    touchMarks.clear();
    tuioClient->lockCursorList();
    for (TuioCursor* tcur : tuioClient->getTuioCursors())
        touchMarks.push_back({tcur->getX(), tcur->getY(), tcur->getCursorID()});
    tuioClient->unlockCursorList();
}

void Marovin::readBlobs() {
    blobShapes.clear();
    tuioClient->lockBlobList();
    for (TuioBlob* tblb : tuioClient->getTuioBlobs())
        blobShapes.push_back({{tblb->getX(), tblb->getY(), tblb->getAngle()}, tblb->getWidth(), tblb->getHeight()});
    tuioClient->unlockBlobList();
}

// Moves the origin to the placement's pixel and turns by its angle; y grows
// downwards, so a positive angle turns clockwise on screen.
void Marovin::placeAt(const Placement& p) {
    glTranslatef(width * p.x, height * p.y, 0);
    glRotatef(static_cast<float>(p.angle / pi * 180), 0, 0, 1);
}

void Marovin::drawSquares() {
    int halfSide = height / squareDivisor;
    glColor3f(0, 0, 0);
    for (const Placement& p : placements) {
        glPushMatrix();
        placeAt(p);
        glBegin(GL_QUADS);
        glVertex2f(-halfSide, -halfSide);
        glVertex2f(-halfSide, halfSide);
        glVertex2f(halfSide, halfSide);
        glVertex2f(halfSide, -halfSide);
        glEnd();
        glPopMatrix();
    }
}

// Width and height are the ellipse's axes along the blob's own x and y,
// scaled by the window's width and height as positions are.
void Marovin::drawEllipses() {
    glColor3f(blobGrey, blobGrey, blobGrey);
    for (const BlobShape& b : blobShapes) {
        float halfWidth = width * b.width / 2, halfHeight = height * b.height / 2;
        glPushMatrix();
        placeAt(b.placement);
        glBegin(GL_TRIANGLE_FAN);
        glVertex2f(0, 0);
        for (int i = 0; i <= ellipseSegments; ++i) {
            double t = 2 * pi * i / ellipseSegments;
            glVertex2f(static_cast<float>(halfWidth * std::cos(t)), static_cast<float>(halfHeight * std::sin(t)));
        }
        glEnd();
        glPopMatrix();
    }
}

void Marovin::drawString(const char* text) {
    if (text == nullptr) return;
    for (const char* c = text; *c != '\0'; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, *c);
}

std::pair<int, int> Marovin::pixelOf(const Mark& mark) const {
    return {static_cast<int>(std::lround(width * mark.x)), static_cast<int>(std::lround(height * mark.y))};
}

int Marovin::textWidth(const std::string& text) {
    return glutBitmapLength(GLUT_BITMAP_HELVETICA_12, reinterpret_cast<const unsigned char*>(text.c_str()));
}

void Marovin::drawText(int x, int y, const std::string& text) {
    glRasterPos2i(x, y);
    drawString(text.c_str());
}

// The overlay's values are read when it is drawn, after the label, so that
// it lies on top of everything. The sources' rates come from a snapshot of
// the client's statistics for each drawing.
void Marovin::drawOverlay() {
    readCursors();
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    sourceRates.add(tuioClient->getStatistics(), now);
    drawTouches();
    drawSymbolIds();
    drawSourceRates();
}

// A circle round each touch, its cursor id above its right, or above its
// left where the right has no room.
void Marovin::drawTouches() {
    glColor3f(overlayBlue[0], overlayBlue[1], overlayBlue[2]);
    for (const Mark& touch : touchMarks) {
        auto [x, y] = pixelOf(touch);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < ellipseSegments; ++i) {
            double t = 2 * pi * i / ellipseSegments;
            glVertex2f(static_cast<float>(x + 0.5 + touchRadius * std::cos(t)),
                       static_cast<float>(y + 0.5 + touchRadius * std::sin(t)));
        }
        glEnd();
    }
    for (const Mark& touch : touchMarks) {
        auto [x, y] = pixelOf(touch);
        std::string id = std::to_string(touch.id);
        int textX = x + touchLabelDx;
        if (textX + textWidth(id) > width) textX = std::max(0, x - touchLabelDx - textWidth(id));
        drawText(textX, std::max(lineSpacing, y + touchLabelDy), id);
    }
}

// White on the square, centred on its position.
void Marovin::drawSymbolIds() {
    glColor3f(1, 1, 1);
    for (const Mark& object : symbolMarks) {
        auto [x, y] = pixelOf(object);
        std::string id = std::to_string(object.id);
        drawText(x - textWidth(id) / 2, y + symbolIdDrop, id);
    }
}

// One line per source in the bottom-left corner, in order of source id, the
// last line's base line a margin above the bottom.
void Marovin::drawSourceRates() {
    glColor3f(overlayBlue[0], overlayBlue[1], overlayBlue[2]);
    std::vector<SourceRates::Rate> rates = sourceRates.rates();
    int y = height - margin - lineSpacing * (static_cast<int>(rates.size()) - 1);
    for (const SourceRates::Rate& rate : rates) {
        drawText(margin, y, rate.name + "  " + std::to_string(rate.framesPerSecond) + " frames/s");
        y += lineSpacing;
    }
}

// Off, the overlay forgets its counts, so that switching it on again counts afresh.
void Marovin::toggleOverlay() {
    overlay = !overlay;
    if (!overlay) sourceRates.clear();
}

void Marovin::toggleFullscreen() {
    if (videoSurface != nullptr && SDL_WM_ToggleFullScreen(videoSurface) == 1) {
        bool wasFullscreen = fullscreen;
        fullscreen = !fullscreen;
        // Entering fullscreen hides the mouse cursor, leaving it shows it again.
        SDL_ShowCursor(wasFullscreen ? SDL_ENABLE : SDL_DISABLE);
    } else {
        std::cout << "Unable to toggle fullscreen: " << SDL_GetError() << std::endl;
    }
}

// After a quit SDL is shut down and the poll reports nothing more.
void Marovin::processEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            quit();
        } else if (event.type == SDL_KEYDOWN) {
            switch (event.key.keysym.sym) {
                case SDLK_ESCAPE: quit(); break;
                case SDLK_F1: toggleFullscreen(); break;
                case SDLK_v: verbose = !verbose; break;
                case SDLK_o: toggleOverlay(); break;
                default: break;
            }
        }
    }
}

void Marovin::quit() {
    running = false;
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Quit();
}

// Usage: Marovin [port]. The port is read as strtol reads it (leading blanks
// and a sign allowed, digits up to the first other character, none gives 0)
// and handed to the client unchecked.
int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "-h") == 0) {
        std::cout << usage << std::flush;
        return 0;
    }
    int port = defaultPort;
    if (argc > 1) port = portFromArgument(argv[1]);

    // GLUT serves only the label's bitmap font; it may take its own options out of argv.
    glutInit(&argc, argv);
    // The window draws where entities are, never where they were: each keeps
    // only the last point of its path, from which the motion is derived.
    TUIO::TuioContainer::setMaxPathLength(1);

    Marovin* app = new Marovin(port);
    app->run();
    delete app;
    return 0;
}
