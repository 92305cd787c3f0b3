// The hex-text functions: text of hexadecimal digits as bytes.
#include <cctype>
#include <string>

#include "Serial.h"

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The cast is needed because isxdigit is undefined for negative values other than EOF.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

char* HexStrFilter(const char* text, char* out) {
    if (text == nullptr || out == nullptr) return nullptr;
    char* next = out;
    for (; *text; ++text)
        if (isHexDigit(*text)) *next++ = *text;
    return out;
}

// Digits are gathered before pairing, so separators may fall inside a pair: "1 2-3" leaves "123",
// giving count 1 and the byte 0x12. No terminating zero is written.
int32_t Char2Hex(const char* text, char* out) {
    if (text == nullptr || out == nullptr) return 0;
    std::string digits;
    for (; *text; ++text)
        if (isHexDigit(*text)) digits += *text;
    const int32_t count = static_cast<int32_t>(digits.size() / 2);
    for (int32_t i = 0; i < count; ++i) out[i] = CombineHexChar(digits[2 * i], digits[2 * i + 1]);
    return count;
}

// 'A' and '5' give 10 * 16 + 5 = 165, the byte 0xA5.
char CombineHexChar(char high, char low) {
    return static_cast<char>(digitValue(high) * 16 + digitValue(low));
}
