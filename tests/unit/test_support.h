// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Every test starts with a fresh fake platform.
class FakePlatformTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    fake::Platform& fp = fake::platform();
};
