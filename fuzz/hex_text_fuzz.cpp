// Hex text typed by a user: whatever it holds, the conversion stays inside
// its buffers and agrees with the digit filter.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // up to its first zero byte
    const size_t length = std::strlen(text.c_str());

    std::vector<char> digits(length);
    HexStrFilter(text.c_str(), digits.data());
    std::vector<char> out(length / 2);
    const int32_t n = Char2Hex(text.c_str(), out.data());
    if (n < 0 || static_cast<size_t>(n) > length / 2) abort();
    for (int32_t i = 0; i < n; ++i)
        if (out[i] != CombineHexChar(digits[2 * i], digits[2 * i + 1])) abort();
    return 0;
}
