// A numeric argument typed by a user: whatever it holds, both readings agree
// with the C library's own scan of "0x%x" and "%d" wherever glibc's scan is
// defined, but for the two refusals of our own (a sign or a blank after the
// "0x").
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tool.h"

namespace {

// The length of the run of digits at `p` past its leading zeros.
size_t significant(const char* p, int (*isDigit)(int)) {
    while (*p == '0') ++p;
    size_t n = 0;
    while (isDigit(static_cast<unsigned char>(p[n]))) ++n;
    return n;
}

// Reads `text` as argument 1 of a run; returns whether it parsed.
template <class Value>
bool parses(std::string& text, Value (ToolArgs::*reading)(int), Value& value) {
    char* argv[] = {const_cast<char*>("tool"), text.data()};
    ToolArgs args(2, argv);
    value = (args.*reading)(1);
    return args.ok();
}

void checkHex(std::string& text) {
    uint32_t value = 0;
    const bool ok = parses(text, &ToolArgs::hex, value);
    unsigned scanned = 0;
    const bool stored = sscanf(text.c_str(), "0x%x", &scanned) == 1;
    if (!ok) {
        const char after = text.size() > 2 ? text[2] : '\0';
        if (stored && !isspace(static_cast<unsigned char>(after)) && after != '+' && after != '-') abort();
        return;
    }
    if (!stored) abort();
    // glibc gathers the digits in 64 bits and keeps their low 32; past that
    // it saturates, where ours still keeps the low 32.
    const char* digits = text.c_str() + 2;
    if (digits[0] == '0' && (digits[1] | 0x20) == 'x' && isxdigit(static_cast<unsigned char>(digits[2]))) digits += 2;
    if (significant(digits, isxdigit) <= 16 && value != scanned) abort();
}

void checkDec(std::string& text) {
    int32_t value = 0;
    const bool ok = parses(text, &ToolArgs::dec, value);
    int scanned = 0;
    const bool stored = sscanf(text.c_str(), "%d", &scanned) == 1;
    if (ok != stored) abort();
    if (!stored) return;
    // glibc gathers the digits in a long, then keeps its low 32 bits.
    const char* p = text.c_str();
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (significant(p, isdigit) <= 18 && value != scanned) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals print a line each; the fuzzer's own report goes to stderr.
    if (!freopen("/dev/null", "w", stdout)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? size : text.find('\0'));  // an argument ends at a zero byte
    checkHex(text);
    checkDec(text);
    return 0;
}
