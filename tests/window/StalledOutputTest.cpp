// The viewer, marovin-log and marovin-feed end on every stop a user gives
// them, with status 0, while their standard output is a pipe that nobody
// reads, and leave no line torn in it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrameSender.h"
#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/UnreadPipe.h"
#include "support/ViewerProgram.h"
#include "support/XDesktop.h"
#include "support/XvfbServer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Generous bounds that only a hang exceeds: the sanitizer builds run several
// times slower, and other tests share the machine.
const auto startTimeout = 30s;
const auto endTimeout = 15s;

const std::string listening = "listening to TUIO messages on UDP port ";

bool eventually(const std::function<bool()>& condition, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Frames that change every object, for a while, so that every one has lines to log.
void sendMovingFrames(FrameSender& tracker, int frames) {
    for (int n = 0; n < frames; ++n) {
        std::vector<tuiotest::ObjectSet> sets;
        for (int32_t id = 1; id <= 20; ++id) sets.push_back({id, id, 0.01f * float(n % 90 + id % 10), 0.5f, 0});
        tracker.sendObjects({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, sets);
        std::this_thread::sleep_for(20ms);
    }
}

// The pipe's text holds the filler, and every stretch of text between the
// filler's bytes is whole lines: a line that came while the pipe was being
// filled lies whole between two of them.
void expectFillerAndWholeLines(const std::string& text) {
    EXPECT_NE(text.find('#'), std::string::npos) << "the filler is gone";
    for (size_t start = text.find_first_not_of('#'); start != std::string::npos;
         start = text.find_first_not_of('#', start)) {
        size_t end = std::min(text.find('#', start), text.size());
        EXPECT_EQ(text[end - 1], '\n') << "a torn line: " << text.substr(start, end - start);
        start = end;
    }
}

std::string signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace

TEST(StalledOutput, MarovinLogEndsOnSigintAndSigterm) {
    struct Case {
        int signal;
        std::vector<std::string> options;
    } cases[] = {{SIGTERM, {}}, {SIGINT, {}}, {SIGTERM, {"--json"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(signalName(c.signal) + (c.options.empty() ? "" : " " + c.options[0]));
        UnreadPipe out;
        out.fill();
        // Port 0: the log binds a free port itself and names it, so no other
        // test can take the port between a choice here and its bind.
        std::vector<std::string> argv{MAROVIN_LOG};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back("0");
        ChildProcess log(argv, {}, ChildProcess::ErrorOutput::Captured, out.writeEnd());
        std::optional<std::string> bound = log.readErrorLine(startTimeout);
        ASSERT_TRUE(bound && bound->rfind(listening, 0) == 0) << bound.value_or("no line");
        FrameSender tracker(std::stoi(bound->substr(listening.size())));
        sendMovingFrames(tracker, 20);

        kill(log.pid(), c.signal);
        EXPECT_EQ(log.waitForExit(endTimeout), 0) << "did not end while its output was stalled";
        EXPECT_EQ(log.errorText(), "") << "nothing after the listening line";
        expectFillerAndWholeLines(out.drain());
    }
}

TEST(StalledOutput, MarovinFeedEndsOnSigintAndSigterm) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalName(signal));
        UnreadPipe out;
        out.fill();
        // A receiver that never reads: the datagrams have somewhere to go.
        HeldUdpPort receiver;
        ChildProcess feed({MAROVIN_FEED, "--verbose", "--fps", "60", "--port", std::to_string(receiver.port())}, {},
                          ChildProcess::ErrorOutput::Captured, out.writeEnd());
        // The feed says on standard error that it starts; its first frame's lines then wait.
        std::this_thread::sleep_for(500ms);

        kill(feed.pid(), signal);
        EXPECT_EQ(feed.waitForExit(endTimeout), 0) << "did not end while its output was stalled";
        EXPECT_EQ(feed.errorText().rfind("marovin-feed: sending ", 0), 0u) << feed.errorText();
        expectFillerAndWholeLines(out.drain());
    }
}

// The viewer with its log on, stalled on its standard output, ended in each
// of the ways a user ends it.
TEST(StalledOutput, TheViewerEndsOnEscapeClosingSigintAndSigterm) {
    XvfbServer server;
    XDesktop desktop(server.display());
    struct Case {
        const char* what;
        std::function<void(unsigned long window, pid_t viewer)> end;
    } cases[] = {
        {"Escape", [&](unsigned long window, pid_t) { desktop.pressKey(window, "Escape"); }},
        {"closing the window", [&](unsigned long window, pid_t) { desktop.closeWindow(window); }},
        {"SIGTERM", [](unsigned long, pid_t viewer) { kill(viewer, SIGTERM); }},
        {"SIGINT", [](unsigned long, pid_t viewer) { kill(viewer, SIGINT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnreadPipe out;
        HeldUdpPort free;
        free.release();
        ChildProcess viewer(viewerCommand({std::to_string(free.port())}),
                            viewerEnvironment({"DISPLAY=" + server.display()}), ChildProcess::ErrorOutput::Captured,
                            out.writeEnd());
        std::optional<unsigned long> window = desktop.findWindow("Marovin", startTimeout);
        ASSERT_TRUE(window) << "no window titled Marovin";
        const int listeningLine = int(listening.size() + std::to_string(free.port()).size() + 1);
        ASSERT_TRUE(eventually([&] { return out.held() == listeningLine; }, startTimeout));

        // Once a line beyond the listening line shows, the log is on.
        desktop.pressKey(window.value(), "v");
        FrameSender tracker(free.port());
        int probe = 0;
        ASSERT_TRUE(eventually(
            [&] {
                tracker.sendObjects({10}, {{10, 4, 0.5f, 0.5f, 0, 0, 0, float(++probe)}});
                return out.held() > listeningLine;
            },
            startTimeout))
            << "v did not switch the log on";
        out.fill();
        sendMovingFrames(tracker, 20);

        c.end(window.value(), viewer.pid());
        std::optional<int> status = viewer.waitForExit(startTimeout);
        EXPECT_EQ(status, 0) << "did not end while its output was stalled";
        if (!status) viewer.stop(0ms);
        std::string text = out.drain();
        EXPECT_EQ(text.rfind(listening + std::to_string(free.port()) + "\n", 0), 0u) << text.substr(0, 80);
        expectFillerAndWholeLines(text);
        EXPECT_EQ(viewer.errorText(), "");
    }
}
