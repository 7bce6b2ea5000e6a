#ifndef MAROVIN_TESTS_SUPPORT_CLIENTFRAMES_H
#define MAROVIN_TESTS_SUPPORT_CLIENTFRAMES_H

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/RecordingListener.h"
#include "tuio/TuioClient.h"

namespace tuiotest {

// A client fed straight through ProcessPacket, with a listener logging every
// callback; the session clock starts with each test.
class ClientFrames : public testing::Test {
protected:
    ClientFrames() {
        TUIO::TuioTime::initSession();
        client.addTuioListener(&listener);
    }

    // Lets the session clock move on, so that a renewed frame time differs.
    static void letTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

    TUIO::TuioClient client{0};
    RecordingListener listener;
};

}  // namespace tuiotest

#endif
