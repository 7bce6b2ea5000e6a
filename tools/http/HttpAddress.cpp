#include "tools/http/HttpAddress.h"

#include <arpa/inet.h>

#include "tools/common/OptionParser.h"
#include "tools/common/OptionValues.h"

HttpAddress HttpAddress::parse(const std::string& option, const std::string& value) {
    std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) throw OptionError(option + " wants ADDR:PORT, not '" + value + "'");
    HttpAddress parsed;
    parsed.address = value.substr(0, colon);
    in_addr numeric{};
    if (inet_pton(AF_INET, parsed.address.c_str(), &numeric) != 1)
        throw OptionError(option + " wants an IPv4 address such as 127.0.0.1 or 0.0.0.0, not '" + parsed.address + "'");
    parsed.port = wholeNumberValue(option, value.substr(colon + 1), 0, 65535);
    return parsed;
}
