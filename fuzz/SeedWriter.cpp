// fuzz_seed_writer client|capture DIR: writes a fuzzer's seed corpus.
//
// Each client seed is what the client's fuzz target reads: a mode byte ('S'
// over the client's socket, 'D' straight into the client), then valid TUIO
// datagrams separated by the target's separator. The datagrams of a seed
// form a session, frame by frame, so one input already reaches updates,
// removals, late frames and cursor-id reuse across datagrams, not only
// additions. The capture seeds are files (CaptureSeeds.cpp).
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "CaptureSeeds.h"
#include "osc/OscOutboundPacketStream.h"

namespace {

using Stream = osc::OutboundPacketStream;

// Keep in step with ClientFuzzer.cpp and tuio.dict.
const char socketMode = 'S';
const char directMode = 'D';
const std::string datagramSeparator = "\xffNEXT";

const char* const objectProfile = "/tuio/2Dobj";
const char* const cursorProfile = "/tuio/2Dcur";
const char* const blobProfile = "/tuio/2Dblb";

void alive(Stream& out, const char* profile, std::initializer_list<int> ids) {
    out << osc::BeginMessage(profile) << "alive";
    for (int id : ids) out << osc::int32(id);
    out << osc::EndMessage;
}

void fseq(Stream& out, const char* profile, int frame) {
    out << osc::BeginMessage(profile) << "fseq" << osc::int32(frame) << osc::EndMessage;
}

void source(Stream& out, const char* profile, const char* name) {
    out << osc::BeginMessage(profile) << "source" << name << osc::EndMessage;
}

// Position and angle, then speeds and accelerations.
void setObject(Stream& out, int session, int symbol, float x, float y, float angle,
               float xSpeed = 0, float ySpeed = 0, float rotationSpeed = 0) {
    out << osc::BeginMessage(objectProfile) << "set" << osc::int32(session) << osc::int32(symbol)
        << x << y << angle << xSpeed << ySpeed << rotationSpeed << 0.5f << 0.25f << osc::EndMessage;
}

void setCursor(Stream& out, int session, float x, float y, float xSpeed = 0, float ySpeed = 0) {
    out << osc::BeginMessage(cursorProfile) << "set" << osc::int32(session) << x << y << xSpeed
        << ySpeed << 0.125f << osc::EndMessage;
}

// Position, angle, width, height and area, then speeds and accelerations.
void setBlob(Stream& out, int session, float x, float y, float angle, float width, float height) {
    out << osc::BeginMessage(blobProfile) << "set" << osc::int32(session) << x << y << angle << width << height
        << width * height << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << osc::EndMessage;
}

using Datagram = std::function<void(Stream&)>;

// One datagram holding a single bundle.
Datagram bundle(std::function<void(Stream&)> contents) {
    return [contents](Stream& out) {
        out << osc::BeginBundleImmediate;
        contents(out);
        out << osc::EndBundle;
    };
}

// Added, moved with derived and with sent speeds, updated and removed in one
// frame, a late frame, then an unsequenced frame that clears the surface.
std::vector<Datagram> objectFrames() {
    return {
        bundle([](Stream& out) {
            alive(out, objectProfile, {1, 2});
            setObject(out, 1, 4, 0.25f, 0.5f, 1.0f, 0.3f, 0.1f, 0.2f);
            setObject(out, 2, 7, 0.75f, 0.5f, 0.0f);
            fseq(out, objectProfile, 1);
        }),
        bundle([](Stream& out) {
            alive(out, objectProfile, {1, 2});
            setObject(out, 1, 4, 0.3f, 0.55f, 1.5f);
            setObject(out, 2, 9, 0.7f, 0.45f, 0.5f, -0.2f, -0.1f, 0.1f);
            fseq(out, objectProfile, 2);
        }),
        bundle([](Stream& out) {
            alive(out, objectProfile, {2});
            setObject(out, 1, 4, 0.35f, 0.6f, 2.0f);
            fseq(out, objectProfile, 3);
        }),
        bundle([](Stream& out) {
            setObject(out, 2, 7, 0.1f, 0.1f, 0.1f);
            fseq(out, objectProfile, 2);
        }),
        bundle([](Stream& out) {
            alive(out, objectProfile, {});
            fseq(out, objectProfile, -1);
        }),
    };
}

// Three touches down, the middle one lifted and a new touch near it, then
// the rest lifted one by one.
std::vector<Datagram> cursorFrames() {
    return {
        bundle([](Stream& out) {
            alive(out, cursorProfile, {10, 11, 12});
            setCursor(out, 10, 0.1f, 0.1f);
            setCursor(out, 11, 0.5f, 0.5f);
            setCursor(out, 12, 0.9f, 0.9f);
            fseq(out, cursorProfile, 1);
        }),
        bundle([](Stream& out) {
            alive(out, cursorProfile, {10, 12});
            setCursor(out, 10, 0.15f, 0.1f, 0.5f, 0.0f);
            fseq(out, cursorProfile, 2);
        }),
        bundle([](Stream& out) {
            alive(out, cursorProfile, {10, 12, 13});
            setCursor(out, 13, 0.45f, 0.55f);
            fseq(out, cursorProfile, 3);
        }),
        bundle([](Stream& out) {
            alive(out, cursorProfile, {10, 13});
            fseq(out, cursorProfile, 4);
        }),
        bundle([](Stream& out) {
            alive(out, cursorProfile, {13});
            setCursor(out, 13, 0.4f, 0.6f, 0.1f, 0.2f);
            fseq(out, cursorProfile, 5);
        }),
        bundle([](Stream& out) {
            alive(out, cursorProfile, {});
            fseq(out, cursorProfile, 6);
        }),
    };
}

// Both profiles in nested bundles, sharing one frame number.
std::vector<Datagram> nested() {
    return {[](Stream& out) {
        out << osc::BeginBundleImmediate << osc::BeginBundleImmediate;
        alive(out, objectProfile, {5});
        setObject(out, 5, 1, 0.5f, 0.5f, 3.0f);
        fseq(out, objectProfile, 7);
        out << osc::EndBundle << osc::BeginBundleImmediate;
        alive(out, cursorProfile, {6});
        setCursor(out, 6, 0.2f, 0.8f);
        fseq(out, cursorProfile, 7);
        out << osc::EndBundle;
        alive(out, objectProfile, {5});
        fseq(out, objectProfile, 8);
        out << osc::EndBundle;
    }};
}

// A restarted sender: far backwards is accepted, slightly backwards is late.
std::vector<Datagram> frameJumps() {
    return {
        bundle([](Stream& out) {
            alive(out, cursorProfile, {1});
            setCursor(out, 1, 0.5f, 0.5f);
            fseq(out, cursorProfile, 300);
        }),
        bundle([](Stream& out) {
            setCursor(out, 1, 0.6f, 0.5f);
            fseq(out, cursorProfile, 150);
        }),
        bundle([](Stream& out) {
            setCursor(out, 1, 0.7f, 0.5f);
            fseq(out, cursorProfile, 100);
            fseq(out, cursorProfile, 0);
        }),
    };
}

// Bare messages, not in a bundle, one per datagram: a set, then the frame's end.
std::vector<Datagram> bareMessages() {
    return {
        [](Stream& out) {
            out << osc::BeginMessage(cursorProfile) << "set" << osc::int32(3) << 0.5f << 0.5f << 0.0f << 0.0f
                << 0.0f << osc::EndMessage;
        },
        [](Stream& out) { alive(out, cursorProfile, {3}); },
        [](Stream& out) { fseq(out, cursorProfile, 1); },
    };
}

// Blobs from two named trackers with the same session ids, each with its
// own frame numbers, and a bundle with no source: the default source.
std::vector<Datagram> blobsAndSources() {
    return {
        bundle([](Stream& out) {
            source(out, blobProfile, "table-left@192.168.1.20");
            alive(out, blobProfile, {1, 2});
            setBlob(out, 1, 0.2f, 0.3f, 0.5f, 0.1f, 0.05f);
            setBlob(out, 2, 0.4f, 0.6f, 1.0f, 0.2f, 0.1f);
            fseq(out, blobProfile, 10);
        }),
        bundle([](Stream& out) {
            source(out, blobProfile, "table-right");
            alive(out, blobProfile, {1});
            setBlob(out, 1, 0.8f, 0.3f, 0.0f, 0.1f, 0.1f);
            fseq(out, blobProfile, 500);
        }),
        bundle([](Stream& out) {
            source(out, blobProfile, "table-left@192.168.1.20");
            alive(out, blobProfile, {2});
            setBlob(out, 2, 0.45f, 0.6f, 1.2f, 0.25f, 0.1f);
            fseq(out, blobProfile, 11);
        }),
        bundle([](Stream& out) {
            alive(out, blobProfile, {7});
            setBlob(out, 7, 0.5f, 0.5f, 0.0f, 0.3f, 0.3f);
            fseq(out, blobProfile, 1);
        }),
    };
}

// The largest datagram full of objects, then every one of them moved, then
// the surface cleared: the client reads each datagram whole.
std::vector<Datagram> largestFrames() {
    const int objects = 780;  // what fits into 65 507 bytes with the alive list
    auto frame = [](int number, float offset) {
        return bundle([number, offset](Stream& out) {
            out << osc::BeginMessage(objectProfile) << "alive";
            for (int id = 1; id <= objects; ++id) out << osc::int32(id);
            out << osc::EndMessage;
            for (int id = 1; id <= objects; ++id)
                setObject(out, id, id % 32, (id % 40) / 40.0f + offset, (id / 40) / 20.0f, 0.01f * id);
            fseq(out, objectProfile, number);
        });
    };
    return {frame(1, 0.0f), frame(2, 0.01f), bundle([](Stream& out) {
                alive(out, objectProfile, {});
                fseq(out, objectProfile, 3);
            })};
}

// TUIO 2.0: "frm" with its source, the components of one session (a token
// with its symbol, a pointer, bounds), the alive ids last.
void frame(Stream& out, int number, const char* source) {
    out << osc::BeginMessage("/tuio2/frm") << osc::int32(number) << osc::TimeTag(1) << osc::int32(640 << 16 | 480)
        << source << osc::EndMessage;
}

void aliveIds(Stream& out, std::initializer_list<int> ids) {
    out << osc::BeginMessage("/tuio2/alv");
    for (int id : ids) out << osc::int32(id);
    out << osc::EndMessage;
}

void token(Stream& out, int session, int symbol, float x, float y) {
    out << osc::BeginMessage("/tuio2/tok") << osc::int32(session) << osc::int32(3 << 16 | 1) << osc::int32(symbol)
        << x << y << 0.5f << osc::EndMessage;
    out << osc::BeginMessage("/tuio2/sym") << osc::int32(session) << osc::int32(3 << 16 | 1) << osc::int32(symbol)
        << "fidtrk/18" << "0122212221221221111" << osc::EndMessage;
}

void pointer(Stream& out, int session, float x, float y, float xSpeed) {
    out << osc::BeginMessage("/tuio2/ptr") << osc::int32(session) << osc::int32(0) << osc::int32(0) << x << y
        << 0.0f << 0.1f << 0.02f << 0.75f << xSpeed << 0.0f << 0.5f << 0.0f << 0.0f << osc::EndMessage;
}

void bounds(Stream& out, int session, float x, float y) {
    out << osc::BeginMessage("/tuio2/bnd") << osc::int32(session) << x << y << 0.25f << 0.1f << 0.05f << 0.005f
        << osc::EndMessage;
}

// A token, a pointer and bounds of one session, moved, a late frame, an
// unknown 2.0 message, then the session gone; beside a 1.1 cursor frame.
std::vector<Datagram> version2Frames() {
    return {
        bundle([](Stream& out) {
            frame(out, 1, "pad:0@10.0.0.5");
            token(out, 4, 12, 0.25f, 0.5f);
            pointer(out, 4, 0.3f, 0.5f, 0.0f);
            bounds(out, 4, 0.25f, 0.5f);
            aliveIds(out, {4});
        }),
        bundle([](Stream& out) {
            frame(out, 2, "pad:0@10.0.0.5");
            pointer(out, 4, 0.35f, 0.5f, 0.5f);
            out << osc::BeginMessage("/tuio2/ctl") << osc::int32(4) << true << osc::EndMessage;
            aliveIds(out, {4});
        }),
        bundle([](Stream& out) {
            alive(out, cursorProfile, {9});
            setCursor(out, 9, 0.5f, 0.5f);
            fseq(out, cursorProfile, 1);
        }),
        bundle([](Stream& out) {
            frame(out, 1, "pad:0@10.0.0.5");
            bounds(out, 4, 0.9f, 0.9f);
            aliveIds(out, {4});
        }),
        bundle([](Stream& out) {
            frame(out, 3, "pad:0@10.0.0.5");
            aliveIds(out, {});
        }),
    };
}

struct Seed {
    std::string name;
    char mode;
    std::vector<Datagram> datagrams;
};

bool writeSeed(const std::string& dir, const Seed& seed) {
    std::string bytes(1, seed.mode);
    std::vector<char> buffer(65507);
    for (size_t i = 0; i < seed.datagrams.size(); ++i) {
        Stream out(buffer.data(), buffer.size());
        seed.datagrams[i](out);
        if (i > 0) bytes += datagramSeparator;
        bytes.append(out.Data(), out.Size());
    }
    std::ofstream file(dir + "/" + seed.name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

int writeClientSeeds(const std::string& dir) {
    std::vector<Seed> seeds = {
        {"object-frames", directMode, objectFrames()},   {"cursor-frames", directMode, cursorFrames()},
        {"nested", directMode, nested()},                {"frame-jumps", directMode, frameJumps()},
        {"bare-messages", directMode, bareMessages()},   {"blobs-and-sources", directMode, blobsAndSources()},
        {"largest-frames", directMode, largestFrames()}, {"version2-frames", directMode, version2Frames()},
    };
    // The same sessions once more over the socket, where the locks are taken.
    const std::size_t direct = seeds.size();
    seeds.reserve(2 * direct);  // the references below stay valid
    for (std::size_t i = 0; i < direct; ++i) {
        const Seed& seed = seeds[i];
        if (seed.name != "nested" && seed.name != "frame-jumps")
            seeds.push_back({seed.name + "-socket", socketMode, seed.datagrams});
    }
    for (const Seed& seed : seeds) {
        try {
            if (writeSeed(dir, seed)) continue;
        } catch (const osc::Exception& error) {
            std::cerr << "seed " << seed.name << " does not fit: " << error.what() << std::endl;
            return 1;
        }
        std::cerr << "could not write " << dir << "/" << seed.name << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "client" && kind != "capture") {
        std::cerr << "usage: " << argv[0] << " client|capture DIR" << std::endl;
        return 2;
    }
    const std::string dir = argv[2];
    mkdir(dir.c_str(), 0777);
    return kind == "client" ? writeClientSeeds(dir) : writeCaptureSeeds(dir);
}
