/*
 * Runs a table of port names through posix_layer::portPath and compares each result with the path
 * expected, so a new rule for names needs only a new row.
 */
#include "posix_names.h"

#include <gtest/gtest.h>

TEST(PortPath, WindowsNamesBecomeDevicePaths) {
    struct Case {
        const char* name;
        const char* path;
    };
    // The number in the path is one less than the port's: COM1 gives ttyS0, Com250 gives ttyS249.
    // Nine digits still count as a number, ten do not.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com3", "/dev/ttyS2"},
        {"Com250", "/dev/ttyS249"},
        {"\\\\.\\COM12", "/dev/ttyS11"},
        {"\\\\.\\cOm1", "/dev/ttyS0"},
        {"COM999999999", "/dev/ttyS999999998"},
        // Paths are opened as they are, the device prefix dropped.
        {"/dev/pts/3", "/dev/pts/3"},
        {"\\\\.\\/dev/pts/3", "/dev/pts/3"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        // Not a port number: taken as a relative path.
        {"COM0", "COM0"},
        {"COM01", "COM01"},
        {"COM", "COM"},
        {"COM1a", "COM1a"},
        {"COM-1", "COM-1"},
        {"COM 1", "COM 1"},
        {"xCOM1", "xCOM1"},
        {"COM1234567890", "COM1234567890"},
        {"\\\\.\\", ""},
        {"\\\\COM1", "\\\\COM1"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(posix_layer::portPath(c.name), c.path) << c.name;
}
