#ifndef MAROVIN_TESTS_TOOLS_PCAPNGFILE_H
#define MAROVIN_TESTS_TOOLS_PCAPNGFILE_H

#include <cstdint>
#include <string>

// A pcapng capture built byte by byte in little-endian order: a section
// header, interfaces of any link type and time resolution, and enhanced
// packet blocks whose 64-bit times are written as given, whatever they are.
class PcapngFile {
public:
    PcapngFile();

    // An interface whose times count units of 10^-decimalExponent seconds
    // (6, microseconds, is what a pcapng file means without saying); returns
    // its number.
    int addInterface(uint16_t linkType, uint8_t decimalExponent = 6);
    void addPacket(int interface, uint64_t time, const std::string& frame);

    const std::string& bytes() const { return content; }
    // Throws std::runtime_error when the file cannot be written.
    void write(const std::string& path) const;

private:
    void addBlock(uint32_t type, const std::string& body);

    std::string content;
    int interfaces = 0;
};

#endif
