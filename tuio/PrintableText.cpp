#include "tuio/PrintableText.h"

#include <cstddef>
#include <cstdio>

namespace TUIO {

namespace {

bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[at], or 0 for a byte
// that begins none: a stray continuation, an overlong form, a surrogate, a
// code point beyond U+10FFFF, or a sequence cut short.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    unsigned char lowest = 0x80, highest = 0xbf;  // what the second byte may be
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) lowest = 0xa0;   // overlong below U+0800
        if (lead == 0xed) highest = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) lowest = 0x90;   // overlong below U+10000
        if (lead == 0xf4) highest = 0x8f;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < lowest || second > highest) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(static_cast<unsigned char>(text[at + i]))) return 0;
    return length;
}

// U+0080 to U+009F, the C1 controls, which some terminals obey as escapes.
bool c1Control(const std::string& text, std::size_t at, std::size_t length) {
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

void appendHex(std::string& out, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

}  // namespace

std::string printableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(text, at);
        if (c == '\\') {
            out += "\\\\";
            at += 1;
        } else if (length == 0 || c < 0x20 || c == 0x7f) {
            appendHex(out, c);
            at += 1;
        } else if (c1Control(text, at, length)) {
            appendHex(out, c);
            appendHex(out, static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace TUIO
