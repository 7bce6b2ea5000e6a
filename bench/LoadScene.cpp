/*
 * Computes the position and angle of every entity from the frame index alone, so a run repeats
 * exactly. Index 0 must come first and only once: it fills the pointer lists that later indexes
 * update and the destructor hands back for removal.
 */
#include "LoadScene.h"

#include <cmath>

using TUIO::TuioTime;

namespace {

// Where entity i is at frame index k: circles around the middle, out of step.
float along(int32_t k, int i) { return 0.5f + 0.4f * std::sin(0.01f * static_cast<float>(k) + 0.7f * i); }
// Like along, stays within 0.1 to 0.9; for k = 0 and i = 0 it gives 0.9 where along gives 0.5.
float across(int32_t k, int i) { return 0.5f + 0.4f * std::cos(0.013f * static_cast<float>(k) + 0.7f * i); }

}  // namespace

LoadScene::LoadScene(TUIO::TuioServer& sender, int objectCount, int cursorCount)
    : sender(sender), objectCount(objectCount), cursorCount(cursorCount) {}

LoadScene::~LoadScene() {
    for (TUIO::TuioObject* object : objects) sender.removeTuioObject(object);
    for (TUIO::TuioCursor* cursor : cursors) sender.removeTuioCursor(cursor);
}

void LoadScene::prepare(int32_t index) {
    sender.initFrame(TuioTime(static_cast<long>(index)));
    // Object 0 carries the index itself, exact in a float up to 16777216; the others turn slowly,
    // so object 2 at index 100 has 0.05 * 100 + 2 = 7.
    auto angle = [index](int i) { return i == 0 ? static_cast<float>(index) : 0.05f * index + i; };
    if (index == 0) {
        for (int i = 0; i < objectCount; ++i)
            objects.push_back(sender.addTuioObject(i, along(0, i), across(0, i), angle(i)));
        for (int i = 0; i < cursorCount; ++i) cursors.push_back(sender.addTuioCursor(across(0, i), along(0, i)));
    } else {
        for (int i = 0; i < objectCount; ++i)
            sender.updateTuioObject(objects[i], along(index, i), across(index, i), angle(i));
        // Cursors swap the two coordinates, which mirrors cursor i across the diagonal from object
        // i.
        for (int i = 0; i < cursorCount; ++i) sender.updateTuioCursor(cursors[i], across(index, i), along(index, i));
    }
}

void LoadScene::frame(int32_t index) {
    prepare(index);
    sender.commitFrame();
}

// Stays -1 after frame 0 too when objectCount is 0.
int32_t LoadScene::markerSessionID() const { return objects.empty() ? -1 : objects.front()->getSessionID(); }
