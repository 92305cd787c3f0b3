// A memory-image file is outside input: whatever it holds, the kit's reader
// takes exactly the words that the C library's "@%x" and "%x" take.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_file.h"

namespace {

// The kit's reader, on the bytes as a file, `blockSize` bytes and `group`
// words at a time.
std::vector<uint32_t> kitWords(std::string bytes, size_t blockSize, size_t group) {
    std::vector<uint32_t> words;
    if (bytes.empty()) return words;
    FILE* file = fmemopen(&bytes[0], bytes.size(), "r");
    if (file == nullptr) abort();
    ImageFile image(file, blockSize);
    image.skipAddressToken();
    std::vector<uint32_t> some(group);
    for (size_t n; (n = image.nextWords(some.data(), group)) > 0;) {
        words.insert(words.end(), some.begin(), some.begin() + static_cast<long>(n));
        if (n < group) break;
    }
    uint32_t word;
    if (image.nextWord(word)) abort();  // the words stay ended
    fclose(file);
    return words;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// A token of more than sixteen significant digits, which glibc's scan
// saturates: the kit keeps the low 32 bits of its number, negated for "-".
bool longWord(const char* token, uint32_t& word) {
    while (*token == ' ' || (*token >= '\t' && *token <= '\r')) ++token;
    const bool negative = *token == '-';
    if (*token == '-' || *token == '+') ++token;
    if (token[0] == '0' && (token[1] | 0x20) == 'x' && digitValue(token[2]) >= 0) token += 2;
    while (*token == '0') ++token;
    uint32_t value = 0;
    int digits = 0;
    for (int d; (d = digitValue(*token)) >= 0; ++token, ++digits) value = value << 4 | static_cast<uint32_t>(d);
    word = negative ? 0u - value : value;
    return digits > 16;
}

// The C library's reading of the text. Where "@%x" stops when its number
// does not scan, %n cannot tell; a stream's position after fscanf can.
std::vector<uint32_t> libraryWords(std::string text) {
    const char* at = text.c_str();
    if (*at == '@') {
        FILE* stream = fmemopen(&text[0], text.size(), "r");
        if (stream == nullptr) abort();
        unsigned unused;
        if (fscanf(stream, "@%x", &unused) != 1) {
            // Its number did not scan: no matter, as for the kit.
        }
        at += ftell(stream);
        fclose(stream);
    }
    std::vector<uint32_t> words;
    for (;;) {
        unsigned word;
        int taken = 0;
        if (sscanf(at, "%x%n", &word, &taken) != 1) break;
        uint32_t low;
        words.push_back(longWord(std::string(at, static_cast<size_t>(taken)).c_str(), low) ? low : word);
        at += taken;
    }
    return words;
}

}  // namespace

// The first byte sets the reader's block size, so that tokens stand across
// the ends of its blocks, and how many words it is asked for at a time; the
// rest is the file. The C library reads the
// text up to its first zero byte, where the kit's reader stops too: a zero
// byte is neither white space nor a digit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t blockSize = 1 + data[0] % 64;
    const size_t group = 1 + (data[0] >> 6) * 83;  // 1, 84, 167 or 250
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (kitWords(bytes, blockSize, group) != libraryWords(bytes.substr(0, strlen(bytes.c_str())))) abort();
    return 0;
}
