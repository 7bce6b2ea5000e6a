#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "events/StoppableOutput.h"
#include "support/UnreadPipe.h"

using namespace std::chrono_literals;

namespace {

// Generous: only a wait that never ends should miss it.
const auto endTimeout = 10s;

// An output that nobody reads, filled to the brim, and what reached it.
class StalledOutput {
public:
    virtual ~StalledOutput() = default;
    virtual int writeEnd() const = 0;
    virtual void fill() = 0;
    virtual std::string drain() = 0;
    virtual bool writeEndBlocking() const = 0;
};

class StalledPipe : public StalledOutput {
public:
    int writeEnd() const override { return pipe.writeEnd(); }
    void fill() override { pipe.fill(); }
    std::string drain() override { return pipe.drain(); }
    bool writeEndBlocking() const override { return pipe.writeEndBlocking(); }

private:
    UnreadPipe pipe;
};

// A terminal whose screen has stopped reading: a pseudo-terminal in raw mode
// whose master side is never read until drained.
class StalledTerminal : public StalledOutput {
public:
    StalledTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no terminal");
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        std::string name = ptsname(master);
        terminal = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        filler = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (terminal < 0 || filler < 0) throw std::runtime_error("cannot open " + name);
        termios mode;
        tcgetattr(terminal, &mode);
        cfmakeraw(&mode);
        tcsetattr(terminal, TCSANOW, &mode);
    }
    ~StalledTerminal() override {
        for (int fd : {filler, terminal, master}) close(fd);
    }

    int writeEnd() const override { return terminal; }
    // The terminal hands what was written on to its reading side a moment
    // later, which makes room again: fill until two rounds a while apart take nothing.
    void fill() override {
        const std::string block(1024, '#');
        for (int idleRounds = 0; idleRounds < 2;) {
            bool took = false;
            while (write(filler, block.data(), block.size()) > 0) took = true;
            while (write(filler, "#", 1) > 0) took = true;
            idleRounds = took ? 0 : idleRounds + 1;
            std::this_thread::sleep_for(100ms);
        }
    }
    // What the screen would show, read until nothing more comes for a moment.
    std::string drain() override {
        std::string text;
        char chunk[4096];
        pollfd readable{master, POLLIN, 0};
        while (poll(&readable, 1, 200) > 0) {
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, static_cast<size_t>(n));
        }
        return text;
    }
    bool writeEndBlocking() const override { return (fcntl(terminal, F_GETFL) & O_NONBLOCK) == 0; }

private:
    int master = -1, terminal = -1, filler = -1;
};

// What UnreadPipe fills with, and the terminal too.
bool onlyFiller(const std::string& text) { return text.find_first_not_of('#') == std::string::npos; }

}  // namespace

TEST(StoppableOutput, AStopEndsTheWaitForAStalledOutputAndDropsTheLineWhole) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<StalledOutput>()> make;
    } cases[] = {
        {"a pipe nobody reads", [] { return std::make_unique<StalledPipe>(); }},
        {"a stopped terminal", [] { return std::make_unique<StalledTerminal>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<StalledOutput> target = c.make();
        std::ostream out(nullptr);
        StoppableOutput output(out, target->writeEnd());
        EXPECT_TRUE(target->writeEndBlocking()) << "the shared description was made non-blocking";
        target->fill();

        std::future<void> writing = std::async(std::launch::async, [&] { out << "add obj 4 (12) 0.5 0.25 1.5\n" << std::flush; });
        EXPECT_EQ(writing.wait_for(200ms), std::future_status::timeout) << "did not wait for room";
        output.stop();
        ASSERT_EQ(writing.wait_for(endTimeout), std::future_status::ready) << "the stop did not end the wait";
        EXPECT_TRUE(out.good()) << "a line given up for a stop is no failure of the stream";
        std::string reached = target->drain();
        EXPECT_FALSE(reached.empty());
        EXPECT_TRUE(onlyFiller(reached)) << "part of the line went out";

        // After the stop a line that fits at once still goes, whole.
        out << "del obj 4 (12)\n" << std::flush;
        EXPECT_EQ(target->drain(), "del obj 4 (12)\n");
        EXPECT_TRUE(target->writeEndBlocking());
    }
}

// A program that keeps its stop signals blocked takes them only where it
// waits for them: one pending while its thread waits for output ends that
// wait, and is left for the program to take.
TEST(StoppableOutput, APendingStopSignalEndsTheWaitAndIsLeftPending) {
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
    pthread_kill(pthread_self(), SIGUSR1);

    StalledPipe target;
    target.fill();
    std::ostream out(nullptr);
    StoppableOutput output(out, target.writeEnd(), {SIGUSR1});
    // Should the signal go unseen, the watchdog ends the wait and the test fails.
    std::atomic<bool> written{false}, watchdogStopped{false};
    std::thread watchdog([&] {
        for (auto waited = 0ms; waited < endTimeout && !written; waited += 10ms) std::this_thread::sleep_for(10ms);
        if (!written) {
            watchdogStopped = true;
            output.stop();
        }
    });
    out << "set cur 0 (13) 0.75 0.5 0 0 \n" << std::flush;
    written = true;
    watchdog.join();

    EXPECT_FALSE(watchdogStopped) << "the pending signal did not end the wait";
    EXPECT_TRUE(output.stopped());
    EXPECT_TRUE(onlyFiller(target.drain()));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_TRUE(sigismember(&pending, SIGUSR1)) << "the signal was taken";
    timespec now{0, 0};
    sigtimedwait(&usr1, nullptr, &now);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

// Each thread writes through a stream of its own on the one buffer, as the
// viewer's threads share standard output.
TEST(StoppableOutput, LinesFromSeveralThreadsArriveWholeAndInTheirOrder) {
    const int threads = 4, linesEach = 400;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) received.append(chunk, size_t(n));
    });
    {
        std::ostream out(nullptr);
        StoppableOutput output(out, ends[1]);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                std::ostream mine(out.rdbuf());
                for (int n = 0; n < linesEach; ++n)
                    mine << "thread " + std::to_string(t) + " line " + std::to_string(n) + " " +
                                std::string(size_t(n % 97), 'x') + "\n"
                         << std::flush;
            });
        for (std::thread& w : writers) w.join();
    }
    // The output's own description of the pipe is closed with it.
    close(ends[1]);
    reader.join();
    close(ends[0]);

    std::vector<int> next(threads, 0);
    size_t start = 0;
    for (size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = received.substr(start, end - start);
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d ", &t, &n), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(n, next[t]) << line;
        EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(n) + " " +
                            std::string(size_t(n % 97), 'x'));
        next[t] = n + 1;
    }
    EXPECT_EQ(start, received.size()) << "a torn line at the end";
    for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], linesEach) << "thread " << t;
}

// Memory stays bounded for a stream that is never flushed: what it collects
// goes out once it grows large.
TEST(StoppableOutput, TextNeverFlushedGoesOutOnceItGrowsLarge) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::atomic<size_t> received{0};
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) received += size_t(n);
    });
    std::ostream out(nullptr);
    {
        StoppableOutput output(out, ends[1]);
        const std::string kilobyte(1024, 'x');
        for (int k = 0; k < 1024; ++k) out << kilobyte;
        // Everything but the last collection has been written without a flush.
        for (auto waited = 0ms; received < 960u * 1024 && waited < endTimeout; waited += 10ms)
            std::this_thread::sleep_for(10ms);
        EXPECT_GE(received, 960u * 1024);
    }
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(received, 1024u * 1024) << "the rest goes when the output is destroyed";
}
