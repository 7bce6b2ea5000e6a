#ifndef MAROVIN_TESTS_SENDERTEST_H
#define MAROVIN_TESTS_SENDERTEST_H

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/DatagramSink.h"
#include "tests/support/TestSender.h"
#include "tuio/TuioServer.h"

// Senders aimed at a loopback sink. The session clock starts with each test,
// so a sender's keep-alive seconds start at 0.
class SenderTest : public testing::Test {
protected:
    void SetUp() override { TUIO::TuioTime::initSession(); }

    // A sender aimed at the sink, with its two construction bundles already taken.
    TestSender makeSender(int size = 1500) {
        TestSender sender(new TUIO::TuioServer("127.0.0.1", sink.port(), size));
        sink.receive(2);
        return sender;
    }

    DatagramSink sink;
};

#endif
