#ifndef MAROVIN_VIEWER_MAROVIN_H
#define MAROVIN_VIEWER_MAROVIN_H

#include <SDL.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "events/EntityEventListener.h"
#include "events/EventLog.h"
#include "events/StoppableOutput.h"
#include "tuio/TuioClient.h"
#include "viewer/SourceRates.h"

// The viewer: receives TUIO on a UDP port, draws every tracked object as a
// black square and every tracked blob beneath them as a grey ellipse in a 640
// by 480 window and, while verbose, logs every event on standard output.
// Key o lays an overlay over the drawing: touches as circles with their
// cursor ids, the objects' symbol ids, each source's name and frame rate.
// The main thread runs the window; the client's receive thread calls the
// listener operations.
class Marovin : public EntityEventListener {
public:
    // Opens the client on the port, then the window. On failure the process
    // ends with status 1 (the reason is on standard error).
    explicit Marovin(int port);
    // Stops the client's receive thread and deletes the client, also while
    // standard output takes nothing: the log's waits for it end first.
    ~Marovin() override;

    Marovin(const Marovin&) = delete;
    Marovin& operator=(const Marovin&) = delete;

    // Receive thread: log lines while verbose. The main loop draws at its
    // own pace; a frame from the tracker changes nothing here.
    void entityEvent(const EntityEvent& event) override;
    void frameCommitted(const TUIO::TuioFrame&) override {}

    // Draw, handle events, sleep 40 ms, until ESC or the window is closed.
    void run();

private:
    // Where one object is drawn: its normalised position and its angle in radians.
    struct Placement {
        float x, y, angle;
    };
    // Where one blob is drawn: as an object, and its normalised width and height.
    struct BlobShape {
        Placement placement;
        float width, height;
    };
    // An id the overlay writes at a normalised position: a touch's cursor
    // id, an object's symbol id.
    struct Mark {
        float x, y;
        long id;
    };

    // One frame: blobs, objects on them, the label, the overlay when it is
    // on, then the buffer swap.
    void drawFrame();
    // Copy what is drawn under the client's locks.
    void readObjects();
    void readBlobs();
    void readCursors();
    // Touches as circles with their cursor ids, the objects' symbol ids, and
    // each source's name and frame rate in the bottom-left corner.
    void drawOverlay();
    void drawTouches();
    void drawSymbolIds();
    void drawSourceRates();
    void toggleOverlay();
    void placeAt(const Placement& p);
    void drawSquares();
    void drawEllipses();
    // Writes a NUL-terminated text at the current raster position; null draws nothing.
    void drawString(const char* text);
    // Writes the text with its base line starting at the pixel (x, y).
    void drawText(int x, int y, const std::string& text);
    static int textWidth(const std::string& text);  // in pixels
    // The pixel a normalised position falls on.
    std::pair<int, int> pixelOf(const Mark& mark) const;
    void toggleFullscreen();
    void processEvents();
    void quit();

    TUIO::TuioClient* tuioClient = nullptr;  // owned
    SDL_Surface* videoSurface = nullptr;     // SDL's; released by SDL_Quit
    // Written by the main thread (key v), read by the receive thread.
    std::atomic<bool> verbose;
    bool fullscreen;
    bool running = false;
    bool overlay = false;  // key o; the main thread's
    // Drawing size in pixels, fixed once the window is open.
    int width = 640;
    int height = 480;
    int fullscreenWidth;
    int fullscreenHeight;
    int windowWidth;
    int windowHeight;
    // Standard output's buffer while the viewer runs; before the client, which writes there too.
    StoppableOutput standardOutput;
    EventLog eventLog;  // writes to standard output
    // The frame's objects and blobs, read under their locks; kept to reuse their storage.
    std::vector<Placement> placements;
    std::vector<BlobShape> blobShapes;
    // While the overlay is on: the ids it writes and the sources' frame rates.
    std::vector<Mark> symbolMarks;
    std::vector<Mark> touchMarks;
    SourceRates sourceRates;
};

#endif
