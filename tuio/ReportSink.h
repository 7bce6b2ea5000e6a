#ifndef TUIO_REPORTSINK_H
#define TUIO_REPORTSINK_H

#include <string>

namespace TUIO {

// Where clients and senders write the lines of their own: how their sockets
// were set up, what a peer sent that they refused, what went wrong while
// they ran, and a verbose sender's event lines. This class is the standard
// sink, which writes every line on the standard stream it names, as the
// library always has. An application that wants the lines elsewhere (a log
// of its own, another stream, nowhere) derives from it and overrides
// report, and may call this one for the lines it leaves as they are.
//
// A client or sender reports to the sink given in its options, else to the
// process's sink at the time of each line (setProcessSink), else to the
// standard one. Sinks are borrowed: one must outlive every use of it.
class ReportSink {
public:
    // What a line says.
    enum class Kind {
        // How a socket was set up, or why not: "listening to TUIO messages
        // on UDP port 3333", "could not bind to UDP port 3333", "could not
        // resolve host ...".
        setup,
        // What a peer sent that was refused or cut short: malformed OSC,
        // wrongly typed arguments, a source beyond the ones kept, set
        // messages beyond what a frame may hold.
        input,
        // What went wrong on the library's side while it ran: a profile too
        // large for the packet, a thread that would not start.
        trouble,
        // A verbose sender's add, set and del lines.
        event,
        // A stream's connections while it runs: a peer or receiver that came
        // or went, a connection that was lost or could not be made, and when
        // it is tried again.
        connection,
    };
    // The standard stream a line goes to by default.
    enum class Stream { output, error };

    virtual ~ReportSink() = default;

    // One line, without its end. Called on whichever thread the client or
    // sender is running on (its constructor's, the receive loop's, the
    // periodic thread's), by several at once when they share the sink: a
    // sink that keeps state guards it. The standard sink writes the line
    // and an end of line on stream and flushes it.
    virtual void report(Kind kind, Stream stream, const std::string& line);

    // The sink that writes each line on its standard stream.
    static ReportSink& standard();
    // The sink of every client and sender that was given none, from their
    // next line on; null sets the standard one again. Safe from any thread.
    static void setProcessSink(ReportSink* sink);
    static ReportSink& processSink();
};

}  // namespace TUIO

#endif
