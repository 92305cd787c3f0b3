// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Serial.h"
#include "device_line.h"
#include "fake_platform.h"

// Bytes written as a list, for readable expectations.
inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Runs f with standard output captured; returns what it printed.
template <class F>
std::string printed(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// What has reached standard output's descriptor so far. While the output is
// captured (printed) it is a file, buffered by stdio as a pipe is, and read
// here anew from its start: text still in stdio's buffer is not in it.
inline std::string reachedStdout() {
    std::ifstream out("/proc/self/fd/1", std::ios::binary);
    return {std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
}

// Every test starts with a fresh fake platform.
class FakePlatformTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    fake::Platform& fp = fake::platform();
};

// Opens port with the kit's line settings, in the I/O mode asked for, as
// the programs open it; returns whether it opened.
inline bool openKit(VySerialPort& port, uint8_t syncFlag = kDeviceLine.syncFlag, const char* name = "COM3") {
    return port.open(name, kDeviceLine.baudRate, kDeviceLine.parity, kDeviceLine.dataBits, kDeviceLine.stopBits,
                     syncFlag);
}

// A port opened with the kit's line settings on the fake platform.
class OpenPortTest : public FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        ASSERT_TRUE(openKit(port));
    }

    // A fresh fake platform with the port opened on it again, for the next
    // case of a loop; returns whether it opened.
    bool reopen() {
        fake::reset();
        return openKit(port);
    }

    VySerialPort port;
};

// A parameterised case's name made of the letters and digits of its description.
inline std::string case_name(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}
