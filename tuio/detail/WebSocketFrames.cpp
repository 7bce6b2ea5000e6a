/*
 * Builds and checks a client's opening handshake, writes masked frames and takes a server's frames
 * apart. The handshake turns random bytes into a key, sends it in the request and compares the
 * server's answer with a hash of that same key, so the key must be kept until the answer is read.
 * Bytes after the answer's headers are already frames and belong to the reader. The reader keeps
 * its place between calls, going from header to payload to the end of the frame, where it raises
 * its events.
 */
#include "WebSocketFrames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace TUIO {

namespace {

const char* const protocolGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const std::size_t largestAnswer = 8192;
const std::size_t largestControlPayload = 125;

// bits must lie between 1 and 31, since a shift by 32 is undefined; the callers here pass 1, 5 and
// 30.
uint32_t rotateLeft(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// SHA-1 as FIPS 180-4 defines it; the handshake needs nothing stronger.
std::array<unsigned char, 20> sha1(const std::string& text) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string padded = text;
    // The padding is a byte 0x80, then zeros up to 56 past a multiple of 64, which leaves room for
    // the 8-byte length in bits. A 24-character key with the 36-character GUID is 60 bytes: the
    // mark makes 61, the zeros 120 and the length 128, so two blocks.
    padded += char(0x80);
    while (padded.size() % 64 != 56) padded += '\0';
    uint64_t bits = uint64_t(text.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8) padded += char(bits >> shift);
    for (std::size_t block = 0; block < padded.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(padded.data() + block + 4 * i);
            w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<unsigned char, 20> digest;
    // Each word gives its highest byte first: byte 5 is h[1] shifted right by 16.
    for (int i = 0; i < 20; ++i) digest[std::size_t(i)] = static_cast<unsigned char>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string base64(const unsigned char* data, std::size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        // Three bytes make four characters, and '=' stands for what a short last group lacks. The
        // 16 random bytes give 24 characters ending in two '=', and a 20-byte digest gives 28
        // ending in one.
        uint32_t group = uint32_t(data[i]) << 16;
        if (i + 1 < size) group |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) group |= data[i + 2];
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += i + 1 < size ? alphabet[group >> 6 & 63] : '=';
        out += i + 2 < size ? alphabet[group & 63] : '=';
    }
    return out;
}

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone leaves here, because substr would throw on a start of npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether a comma-separated header value holds word, in any case.
bool listHolds(const std::string& value, const std::string& word) {
    // word must be given in lowercase, as only the pieces are lowered. "keep-alive, Upgrade" is
    // cut into "keep-alive" and "upgrade", so it holds "upgrade". After the last piece start is
    // one past the size, which ends the loop.
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        if (lowercase(trimmed(value.substr(start, comma - start))) == word) return true;
        start = comma + 1;
    }
    return false;
}

bool isControl(WebSocketFrames::Opcode opcode) { return static_cast<uint8_t>(opcode) >= 8; }

}  // namespace

std::string WebSocketFrames::keyFrom(const unsigned char (&random)[16]) { return base64(random, 16); }

std::string WebSocketFrames::acceptFor(const std::string& key) {
    // The GUID is appended to the key's base64 text, not to the 16 bytes it encodes.
    std::array<unsigned char, 20> digest = sha1(key + protocolGuid);
    return base64(digest.data(), digest.size());
}

std::string WebSocketFrames::openingRequest(const std::string& host, int port, const std::string& path,
                                            const std::string& key) {
    return "GET " + path + " HTTP/1.1\r\n" + "Host: " + host + ":" + std::to_string(port) + "\r\n" +
           "Upgrade: websocket\r\n"
           "Connection: Upgrade\r\n"
           "Sec-WebSocket-Key: " +
           key + "\r\n" + "Sec-WebSocket-Version: 13\r\n\r\n";
}

WebSocketFrames::Answer WebSocketFrames::readAnswer(const std::string& received, const std::string& key,
                                                    std::size_t& headerBytes, std::string& reason) {
    std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) {
        // The caller passes everything received so far each time, so this bounds what it gathers
        // while no end of the headers comes.
        if (received.size() < largestAnswer) return Answer::incomplete;
        reason = "the handshake's answer is longer than " + std::to_string(largestAnswer) + " bytes";
        return Answer::refused;
    }
    headerBytes = end + 4;
    std::size_t lineEnd = received.find("\r\n");
    std::string status = received.substr(0, lineEnd);
    // A status shorter than 9 characters already fails the first comparison, so the second never
    // starts beyond its end.
    if (status.compare(0, 9, "HTTP/1.1 ") != 0 || status.compare(9, 3, "101") != 0) {
        reason = "the server answered '" + status + "'";
        return Answer::refused;
    }
    bool upgrade = false, connection = false, accepted = false;
    // The last header line ends with the first half of the blank line found at end, so find
    // succeeds for each line. With no headers at all, at starts beyond end and the loop is
    // skipped.
    for (std::size_t at = lineEnd + 2; at < end;) {
        std::size_t next = received.find("\r\n", at);
        std::string line = received.substr(at, next - at);
        at = next + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lowercase(trimmed(line.substr(0, colon)));
        std::string value = trimmed(line.substr(colon + 1));
        if (name == "upgrade") upgrade = listHolds(value, "websocket");
        if (name == "connection") connection = listHolds(value, "upgrade");
        // Compared with its case kept, unlike the names and the words of the lists, because case
        // matters in base64.
        if (name == "sec-websocket-accept") accepted = value == acceptFor(key);
    }
    if (!upgrade || !connection) reason = "the server's answer does not upgrade the connection to a WebSocket";
    if (!accepted) reason = "the server's answer does not carry the accept value of the key";
    return upgrade && connection && accepted ? Answer::accepted : Answer::refused;
}

void WebSocketFrames::appendFrame(std::string& out, Opcode opcode, const char* data, std::size_t size,
                                  uint32_t mask) {
    // 0x80 marks the frame as final; in the next byte the same bit says that a mask follows the
    // length.
    out += char(0x80 | static_cast<uint8_t>(opcode));
    // Sizes up to 125 fit in the second byte, while 126 and 127 announce 2 or 8 length bytes,
    // highest first. A size of 300 is written as 126, 0x01, 0x2C.
    if (size < 126) {
        out += char(0x80 | size);
    } else if (size <= 0xffff) {
        out += char(0x80 | 126);
        out += char(size >> 8);
        out += char(size);
    } else {
        out += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out += char(uint64_t(size) >> shift);
    }
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    out.append(key, 4);
    std::size_t start = out.size();
    out.append(data, size);
    // The mask is applied to the copy in out, so the caller's data stays as it was. The key starts
    // anew with each payload, not at a position in out.
    for (std::size_t i = 0; i < size; ++i) out[start + i] = char(out[start + i] ^ key[i % 4]);
}

// One call may finish several frames or only part of one. After false the reader must not be fed
// again: the offending header is already consumed, and its payload would be read as the next
// header.
bool WebSocketReader::feed(const char* data, std::size_t size, Events& events, std::string& reason) {
    const char* end = data + size;
    for (;;) {
        if (!inFrame) {
            if (!readHeader(data, end, reason)) return false;
            if (!inFrame) return true;  // the header is not whole yet
            if (!messageIsText && !isControl(opcode) && message.size() + remaining > largestMessage) {
                reason = "a binary message runs beyond the bound of " + std::to_string(largestMessage) + " bytes";
                return false;
            }
        }
        // Called even when no bytes are left, so that a frame without payload, such as an empty
        // ping, ends at once and does not wait for the next read.
        takePayload(data, end, events);
        if (inFrame || data == end) return true;
    }
}

// The header of a server's frame: two bytes, then 0, 2 or 8 of length, and
// no mask.
bool WebSocketReader::readHeader(const char*& data, const char* end, std::string& reason) {
    while (data != end && header.size() < 2) header += *data++;
    // True with inFrame still false means that more bytes are needed; header keeps those that
    // came.
    if (header.size() < 2) return true;
    auto first = static_cast<uint8_t>(header[0]), second = static_cast<uint8_t>(header[1]);
    std::size_t lengthBytes = (second & 0x7f) == 126 ? 2 : (second & 0x7f) == 127 ? 8 : 0;
    while (data != end && header.size() < 2 + lengthBytes) header += *data++;
    if (header.size() < 2 + lengthBytes) return true;

    opcode = static_cast<WebSocketFrames::Opcode>(first & 0x0f);
    final = (first & 0x80) != 0;
    remaining = second & 0x7f;
    if (lengthBytes > 0) {
        remaining = 0;
        // The length bytes come highest first: 0x01, 0x2C gives 1 * 256 + 44 = 300.
        for (std::size_t i = 0; i < lengthBytes; ++i) remaining = remaining << 8 | static_cast<uint8_t>(header[2 + i]);
    }
    header.clear();
    using Opcode = WebSocketFrames::Opcode;
    bool known = opcode == Opcode::continuation || opcode == Opcode::text || opcode == Opcode::binary ||
                 opcode == Opcode::close || opcode == Opcode::ping || opcode == Opcode::pong;
    const char* problem = nullptr;
    if ((first & 0x70) != 0 || !known)
        problem = "a frame carries reserved bits or an unknown opcode";
    else if ((second & 0x80) != 0)
        problem = "the server masked a frame";
    else if (isControl(opcode) && (!final || remaining > largestControlPayload))
        problem = "a control frame is fragmented or longer than 125 bytes";
    else if (opcode == Opcode::continuation && !messageOpen)
        problem = "a continuation frame continues no message";
    else if (!isControl(opcode) && opcode != Opcode::continuation && messageOpen)
        problem = "a new message begins inside a fragmented one";
    if (problem != nullptr) {
        reason = problem;
        return false;
    }
    // Only a text or binary frame starts a message. A continuation adds to the one under way and
    // keeps its kind, and a control frame between two fragments leaves the message untouched.
    if (opcode == Opcode::text || opcode == Opcode::binary) {
        messageOpen = true;
        messageIsText = opcode == Opcode::text;
        message.clear();
    }
    inFrame = true;
    return true;
}

void WebSocketReader::takePayload(const char*& data, const char* end, Events& events) {
    // The smaller is chosen in 64 bits, so the result never exceeds the bytes at hand and fits
    // size_t. Bytes beyond this frame stay for the next header.
    auto take = static_cast<std::size_t>(std::min<uint64_t>(remaining, uint64_t(end - data)));
    if (isControl(opcode))
        control.append(data, take);
    else if (!messageIsText)
        message.append(data, take);
    data += take;
    remaining -= take;
    if (remaining == 0) endFrame(events);
}

// The payload handed to an event is the reader's own buffer, cleared right after, so it must be
// copied to be kept. The reader is still used after each event, so a handler must not destroy it.
void WebSocketReader::endFrame(Events& events) {
    using Opcode = WebSocketFrames::Opcode;
    inFrame = false;
    if (isControl(opcode)) {
        if (opcode == Opcode::ping) events.ping(control.data(), control.size());
        if (opcode == Opcode::close) events.closeFrame();
        control.clear();
        // Leaves before the message's state is touched, so a fragmented message goes on after a
        // ping. A pong raises no event.
        return;
    }
    // More fragments follow: messageOpen stays set and message keeps what it has gathered.
    if (!final) return;
    messageOpen = false;
    if (messageIsText)
        events.textMessage();
    else
        events.binaryMessage(message.data(), message.size());
    message.clear();
}

}  // namespace TUIO
