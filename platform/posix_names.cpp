// Port names for POSIX (Linux): the device path CreateFileA opens for a name.
#include "posix_names.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace posix_layer {

std::string portPath(const std::string& name) {
    const std::string prefix = "\\\\.\\";
    const std::string rest = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size())
                                                                         : name;
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // Nine digits at most: more is no port, and the number cannot overflow.
    const bool isComName = rest.size() >= 4 && rest.size() <= 12 &&
                           strncasecmp(rest.c_str(), "COM", 3) == 0 && rest[3] != '0' &&
                           std::all_of(rest.begin() + 3, rest.end(), isDigit);
    if (!isComName) return rest;
    return "/dev/ttyS" + std::to_string(std::stoul(rest.substr(3)) - 1);
}

}  // namespace posix_layer
