// fuzz_seed_writer DIR: writes the fuzzer's seed corpus, one valid TUIO
// datagram per file. Each seed packs several frames into one bundle, so a
// single input already reaches updates, removals, late frames and cursor-id
// reuse, not only additions.
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "osc/OscOutboundPacketStream.h"

namespace {

using Stream = osc::OutboundPacketStream;

const char* const objectProfile = "/tuio/2Dobj";
const char* const cursorProfile = "/tuio/2Dcur";

void alive(Stream& out, const char* profile, std::initializer_list<int> ids) {
    out << osc::BeginMessage(profile) << "alive";
    for (int id : ids) out << osc::int32(id);
    out << osc::EndMessage;
}

void fseq(Stream& out, const char* profile, int frame) {
    out << osc::BeginMessage(profile) << "fseq" << osc::int32(frame) << osc::EndMessage;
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

// Added, moved with derived and with sent speeds, updated and removed in one
// frame, a late frame, then an unsequenced frame that clears the surface.
void objectFrames(Stream& out) {
    out << osc::BeginBundleImmediate;
    alive(out, objectProfile, {1, 2});
    setObject(out, 1, 4, 0.25f, 0.5f, 1.0f, 0.3f, 0.1f, 0.2f);
    setObject(out, 2, 7, 0.75f, 0.5f, 0.0f);
    fseq(out, objectProfile, 1);
    alive(out, objectProfile, {1, 2});
    setObject(out, 1, 4, 0.3f, 0.55f, 1.5f);
    setObject(out, 2, 9, 0.7f, 0.45f, 0.5f, -0.2f, -0.1f, 0.1f);
    fseq(out, objectProfile, 2);
    alive(out, objectProfile, {2});
    setObject(out, 1, 4, 0.35f, 0.6f, 2.0f);
    fseq(out, objectProfile, 3);
    setObject(out, 2, 7, 0.1f, 0.1f, 0.1f);
    fseq(out, objectProfile, 2);
    alive(out, objectProfile, {});
    fseq(out, objectProfile, -1);
    out << osc::EndBundle;
}

// Three touches down, the middle one lifted and a new touch near it, then
// the rest lifted one by one.
void cursorFrames(Stream& out) {
    out << osc::BeginBundleImmediate;
    alive(out, cursorProfile, {10, 11, 12});
    setCursor(out, 10, 0.1f, 0.1f);
    setCursor(out, 11, 0.5f, 0.5f);
    setCursor(out, 12, 0.9f, 0.9f);
    fseq(out, cursorProfile, 1);
    alive(out, cursorProfile, {10, 12});
    setCursor(out, 10, 0.15f, 0.1f, 0.5f, 0.0f);
    fseq(out, cursorProfile, 2);
    alive(out, cursorProfile, {10, 12, 13});
    setCursor(out, 13, 0.45f, 0.55f);
    fseq(out, cursorProfile, 3);
    alive(out, cursorProfile, {10, 13});
    fseq(out, cursorProfile, 4);
    alive(out, cursorProfile, {13});
    setCursor(out, 13, 0.4f, 0.6f, 0.1f, 0.2f);
    fseq(out, cursorProfile, 5);
    alive(out, cursorProfile, {});
    fseq(out, cursorProfile, 6);
    out << osc::EndBundle;
}

// Both profiles in nested bundles, sharing one frame number.
void nested(Stream& out) {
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
}

// A restarted sender: far backwards is accepted, slightly backwards is late.
void frameJumps(Stream& out) {
    out << osc::BeginBundleImmediate;
    alive(out, cursorProfile, {1});
    setCursor(out, 1, 0.5f, 0.5f);
    fseq(out, cursorProfile, 300);
    setCursor(out, 1, 0.6f, 0.5f);
    fseq(out, cursorProfile, 150);
    setCursor(out, 1, 0.7f, 0.5f);
    fseq(out, cursorProfile, 100);
    fseq(out, cursorProfile, 0);
    out << osc::EndBundle;
}

// A bare message, not in a bundle.
void bareMessage(Stream& out) {
    out << osc::BeginMessage(cursorProfile) << "set" << osc::int32(3) << 0.5f << 0.5f << 0.0f
        << 0.0f << 0.0f << 1.0f << osc::EndMessage;
}

struct Seed {
    const char* name;
    std::function<void(Stream&)> write;
};

bool writeSeed(const std::string& dir, const Seed& seed) {
    std::vector<char> buffer(8192);
    Stream out(buffer.data(), buffer.size());
    seed.write(out);
    std::ofstream file(dir + "/" + seed.name, std::ios::binary | std::ios::trunc);
    file.write(out.Data(), static_cast<std::streamsize>(out.Size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " DIR" << std::endl;
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0777);
    const std::vector<Seed> seeds = {
        {"object-frames", objectFrames}, {"cursor-frames", cursorFrames}, {"nested", nested},
        {"frame-jumps", frameJumps},     {"bare-message", bareMessage},
    };
    for (const Seed& seed : seeds) {
        if (!writeSeed(dir, seed)) {
            std::cerr << "could not write " << dir << "/" << seed.name << std::endl;
            return 1;
        }
    }
    return 0;
}
