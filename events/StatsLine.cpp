/*
 * Renders the counts of one interval as a line of text or a JSON object, neither with a newline.
 * Both walk the same profile entries, leave out those that sent nothing, and end with the counts
 * of the client as a whole. The text shows rates, which perSecond derives from the length, while
 * the JSON gives the counts with the length beside them, so that a reader can work out the rates.
 */
#include "events/StatsLine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "events/JsonLine.h"
#include "tuio/PrintableText.h"

using TUIO::ProfileStatistics;
using TUIO::TuioTime;

namespace {

// Dividing by the floating-point 1e6 keeps the fraction: 12 s and 250000 microseconds give 12.25.
double seconds(TuioTime time) { return time.getSeconds() + time.getMicroseconds() / 1e6; }

// One decimal, or "-" for a value that could not be measured.
std::string oneDecimal(double value) {
    if (!std::isfinite(value)) return "-";
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.1f", value);
    return digits;
}

// Milliseconds to the microsecond: the percentiles are no finer than that.
float toMicrosecond(double millis) { return static_cast<float>(std::round(millis * 1000) / 1000); }

// A 1.1 source's part names its profile; a 2.0 source has one part for
// every kind of component, named by its version. The source's name as the
// tracker sent it is made printable: the text line goes to a terminal,
// where the JSON line has its own escapes.
std::string profileName(const ProfileStatistics& entry) {
    const std::string profile =
        entry.version == TUIO::TuioVersion::v2 ? std::string("TUIO ") + TUIO::versionName(entry.version) : entry.profile;
    // A source without a name shows its profile alone.
    return entry.source.empty() ? profile : TUIO::printableText(entry.source) + " " + profile;
}

}  // namespace

double StatsLine::perSecond(uint64_t count) const {
    double span = seconds(length);
    // An interval of no length gives a rate of 0 instead of a division by zero; 120 frames in 2 s
    // give 60.
    return span > 0 ? double(count) / span : 0;
}

std::string StatsLine::text() const {
    // The leading number is the length for the whole run but the start for an interval: "total
    // 90.0 s" against "12.0 s".
    std::string line = (final ? "total " + oneDecimal(seconds(length)) : oneDecimal(seconds(start))) + " s";
    bool anyProfile = false;
    for (const ProfileStatistics& entry : between.profiles) {
        if (!entry.sentAnything()) continue;
        // The bar goes between profiles only, so the first one follows the time directly.
        // anyProfile also tells, after the loop, whether "no frames" is needed.
        if (anyProfile) line += "  |";
        anyProfile = true;
        line += "  " + profileName(entry) + " " + oneDecimal(perSecond(entry.frames())) + " fps";
        line += "  p50 " + oneDecimal(entry.intervals.percentileMillis(0.5)) + " ms";
        line += "  p99 " + oneDecimal(entry.intervals.percentileMillis(0.99)) + " ms";
        line += "  late " + std::to_string(entry.late) + "  missed " + std::to_string(entry.missed);
        line += "  tracked " + std::to_string(entry.tracked);
    }
    if (!anyProfile) line += "  no frames";
    char rates[64];
    // A kB is 1000 bytes here: 9100 bytes in one second print as 9.1 kB/s.
    std::snprintf(rates, sizeof rates, "%.0f datagrams/s  %.1f kB/s", perSecond(between.datagrams),
                  perSecond(between.bytes) / 1000);
    return line + "  |  " + rates + "  malformed " + std::to_string(between.malformed()) + "  unknown " +
           std::to_string(between.unknownAddresses);
}

std::string StatsLine::json() const {
    // The profile objects are finished first, because list takes them all at once.
    std::vector<JsonLine> profiles;
    for (const ProfileStatistics& entry : between.profiles) {
        if (!entry.sentAnything()) continue;
        JsonLine profile;
        profile.field("source_id", entry.sourceId);
        // The same form as in the event lines, null or the name with its address, so that a reader
        // can match the two.
        if (entry.source.empty())
            profile.nullField("source");
        else
            profile.field("source", entry.sourceAddress.empty() ? entry.source
                                                                : entry.source + "@" + entry.sourceAddress);
        // The percentiles are rounded before they are written, so 16.66667 ms comes out as 16.667.
        // One that is not finite stays so through the rounding and becomes null, where the text
        // shows "-".
        profile.field("profile", entry.profile)
            .field("version", TUIO::versionName(entry.version))
            .count("frames", entry.accepted)
            .count("late", entry.late)
            .count("missed", entry.missed)
            .count("unsequenced", entry.unsequenced)
            .count("tracked", entry.tracked)
            .field("interval_p50_ms", toMicrosecond(entry.intervals.percentileMillis(0.5)))
            .field("interval_p99_ms", toMicrosecond(entry.intervals.percentileMillis(0.99)));
        profiles.push_back(profile);
    }
    // The counts after the profiles belong to the client as a whole, and are written even when the
    // list is empty.
    return JsonLine()
        .field("event", "stats")
        .field("start", start)
        .field("length", length)
        .flag("final", final)
        .list("profiles", profiles)
        .count("datagrams", between.datagrams)
        .count("bytes", between.bytes)
        .count("malformed", between.malformed())
        .count("unknown", between.unknownAddresses)
        .count("receive_buffer_bytes", between.receiveBufferBytes)
        .str();
}
