#include "PcapngFile.h"

#include <fstream>
#include <stdexcept>

namespace {

std::string le16(uint32_t value) { return {char(value), char(value >> 8)}; }
std::string le32(uint32_t value) { return le16(value) + le16(value >> 16); }

// A block's body is padded to four bytes.
std::string padded(std::string bytes) {
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    return bytes;
}

}  // namespace

PcapngFile::PcapngFile() {
    // Byte-order magic, version 1.0, section length unknown.
    addBlock(0x0a0d0d0a, le32(0x1a2b3c4d) + le16(1) + le16(0) + le32(0xffffffff) + le32(0xffffffff));
}

int PcapngFile::addInterface(uint16_t linkType, uint8_t decimalExponent) {
    // if_tsresol (option 9, one byte), then the end of the options.
    std::string options = le16(9) + le16(1) + padded(std::string(1, char(decimalExponent))) + le16(0) + le16(0);
    addBlock(0x00000001, le16(linkType) + le16(0) + le32(0) + options);
    return interfaces++;
}

void PcapngFile::addPacket(int interface, uint64_t time, const std::string& frame) {
    addBlock(0x00000006, le32(uint32_t(interface)) + le32(uint32_t(time >> 32)) + le32(uint32_t(time)) +
                             le32(uint32_t(frame.size())) + le32(uint32_t(frame.size())) + padded(frame));
}

void PcapngFile::write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write a capture to " + path);
}

// Type, total length, body, and the total length again.
void PcapngFile::addBlock(uint32_t type, const std::string& body) {
    std::string length = le32(uint32_t(12 + body.size()));
    content += le32(type) + length + body + length;
}
