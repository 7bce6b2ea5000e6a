/*
 * Finds the socket's row by its port alone, whatever its address, and reads the row's last column.
 */
#include "UdpDrops.h"

#include <fstream>
#include <sstream>
#include <string>

long udpDrops(int port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, field;
        fields >> slot >> local;  // local is ADDRESS:PORT in hexadecimal
        if (local.size() < 5 || std::stoi(local.substr(local.size() - 4), nullptr, 16) != port) continue;
        // Runs to the line's end, leaving the last column in field.
        while (fields >> field) {
        }
        return std::stol(field);
    }
    return -1;
}
