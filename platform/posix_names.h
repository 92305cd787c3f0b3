// Internal to the POSIX layer: how a port name given to CreateFileA becomes
// the device path that is opened. Kept apart so that the mapping can be
// checked on its own, without a device behind every name.
#pragma once

#include <string>

namespace posix_layer {

// The path CreateFileA opens for `name`. A leading "\\.\" is dropped first.
// "COMn" (COM in any case, n a decimal from 1 up, no leading zero) is
// /dev/ttyS(n-1), the usual numbering of the built-in ports on Linux.
// Anything else is taken as a path, relative ones from the working folder.
std::string portPath(const std::string& name);

}  // namespace posix_layer
