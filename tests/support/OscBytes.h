#ifndef MAROVIN_TESTS_SUPPORT_OSCBYTES_H
#define MAROVIN_TESTS_SUPPORT_OSCBYTES_H

#include <cstdint>
#include <cstring>
#include <string>

// OSC bytes written out by hand: padded strings, big-endian int32, float32
// and time tags, bundle elements after their sizes.
class OscBytes {
public:
    OscBytes& text(const std::string& value) {
        bytes += value;
        bytes.append(4 - value.size() % 4, '\0');
        return *this;
    }
    OscBytes& i32(int32_t value) {
        uint32_t raw = uint32_t(value);
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((raw >> shift) & 0xff);
        return *this;
    }
    OscBytes& f32(float value) {
        uint32_t raw;
        std::memcpy(&raw, &value, sizeof raw);
        return i32(int32_t(raw));
    }
    OscBytes& timeTag(uint64_t value) { return i32(int32_t(uint32_t(value >> 32))).i32(int32_t(uint32_t(value))); }
    // A bundle element: its size, then the bytes of element.
    OscBytes& element(const OscBytes& element) {
        i32(int32_t(element.bytes.size()));
        bytes += element.bytes;
        return *this;
    }
    static OscBytes bundle() {
        OscBytes header;
        header.text("#bundle").i32(0).i32(1);
        return header;
    }
    std::string bytes;
};

#endif
