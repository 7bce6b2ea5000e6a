// marovin-log: the viewer's event log without a window. Listens for TUIO on a
// UDP port and prints every event on standard output until SIGINT or SIGTERM.
#include <chrono>
#include <iostream>
#include <memory>
#include <streambuf>

#include "tools/LogOptions.h"
#include "tools/LogPrinter.h"
#include "tools/OptionParser.h"
#include "tools/StopSignal.h"
#include "tools/ToolVersion.h"
#include "tuio/TuioClient.h"

namespace {

const int cannotListen = 1;
const int badUsage = 2;

// Standard output carries only events; the client's listening line, which it
// writes there, is sent to standard error with its other messages.
class ClientOnStandardError {
public:
    ClientOnStandardError() : saved(std::cout.rdbuf(std::cerr.rdbuf())) {}
    ~ClientOnStandardError() { std::cout.rdbuf(saved); }
    ClientOnStandardError(const ClientOnStandardError&) = delete;
    ClientOnStandardError& operator=(const ClientOnStandardError&) = delete;

private:
    std::streambuf* saved;
};

}  // namespace

int main(int argc, char* argv[]) {
    LogOptions options;
    try {
        options = LogOptions::parse(argc, argv);
    } catch (const OptionError& error) {
        std::cerr << "marovin-log: " << error.what() << " (see --help)" << std::endl;
        return badUsage;
    }
    if (options.help) {
        std::cout << LogOptions::usage() << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << versionLine("marovin-log") << std::flush;
        return 0;
    }

    // Before the client starts its receive thread, which so never takes the signals.
    StopSignal stop;
    LogChoice choice;
    bool everyType = !options.objects && !options.cursors && !options.blobs;
    choice.objects = everyType || options.objects;
    choice.cursors = everyType || options.cursors;
    choice.blobs = everyType || options.blobs;
    choice.refreshes = !options.noRefresh;
    choice.timestamps = options.timestamps;
    choice.count = options.count;
    LogPrinter printer(std::cout, options.json ? LogPrinter::Format::Json : LogPrinter::Format::Text, choice,
                       [&stop] { stop.requestStop(); });
    std::unique_ptr<TUIO::TuioClient> client;
    {
        ClientOnStandardError redirect;
        client = std::make_unique<TUIO::TuioClient>(options.port);
    }
    client->addTuioListener(&printer);
    client->connect(false);
    if (!client->isConnected()) return cannotListen;

    if (options.durationSeconds > 0)
        stop.sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(options.durationSeconds)));
    else
        stop.waitForStop();
    // From the main thread: the receive thread is stopped and joined here,
    // never from inside the signal handler.
    client->disconnect();
    return 0;
}
