// The memory-image file reader: the scan of "@%x" and "%x", a block at a time.
#include "image_file.h"

namespace {

// What a character is to "%x": the value of a hexadecimal digit (0 to 15),
// white space, or neither (both with bit 4 set).
constexpr uint8_t kSpace = 0x10;
constexpr uint8_t kOther = 0x11;

struct CharClasses {
    uint8_t of[256];
};

constexpr CharClasses charClasses() {
    CharClasses classes{};
    for (int c = 0; c < 256; ++c) {
        classes.of[c] = kOther;
        if (c == ' ' || (c >= '\t' && c <= '\r')) classes.of[c] = kSpace;
        if (c >= '0' && c <= '9') classes.of[c] = static_cast<uint8_t>(c - '0');
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') classes.of[c] = static_cast<uint8_t>((c | 0x20) - 'a' + 10);
    }
    return classes;
}

constexpr CharClasses kClasses = charClasses();

}  // namespace

int ImageFile::refill() {
    at_ = 0;
    end_ = failed_ ? 0 : fread(block_, 1, blockSize_, file_);
    // What a failing read gave is dropped with it: the words end here.
    if (end_ < blockSize_ && ferror(file_)) {
        failed_ = true;
        end_ = 0;
    }
    return end_ > 0 ? static_cast<unsigned char>(block_[0]) : EOF;
}

// The two runs that make up most of a file, white space and digits, are
// taken a block at a time; the rest a character at a time.
int ImageFile::skipSpace() {
    for (;;) {
        size_t at = at_;
        while (at < end_ && kClasses.of[static_cast<unsigned char>(block_[at])] == kSpace) ++at;
        at_ = at;
        if (at < end_) return static_cast<unsigned char>(block_[at]);
        if (refill() == EOF) return EOF;
    }
}

void ImageFile::takeDigits(uint32_t& value, bool& digits) {
    for (;;) {
        size_t at = at_;
        uint32_t v = value;
        for (uint8_t d; at < end_ && (d = kClasses.of[static_cast<unsigned char>(block_[at])]) < kSpace; ++at)
            v = v << 4 | d;
        digits = digits || at != at_;
        value = v;
        at_ = at;
        if (at < end_ || refill() == EOF) return;
    }
}

// One "%x". What it takes stays taken when it fails: the white space and a
// sign, as the C library's scan takes them before it finds no digit.
bool ImageFile::scan(uint32_t& word) {
    int c = skipSpace();
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        take();
        c = peek();
    }
    bool digits = false;
    if (c == '0') {
        digits = true;
        take();
        c = peek();
        if (c == 'x' || c == 'X') take();
    }
    uint32_t value = 0;
    takeDigits(value, digits);
    if (!digits) return false;
    word = negative ? 0u - value : value;
    return true;
}

void ImageFile::skipAddressToken() {
    if (peek() != '@') return;
    take();
    uint32_t unused;
    scan(unused);
}

namespace {

// Eight hexadecimal digits, the first the most significant, as their value;
// false when any of them is not a digit. Looked up side by side, rather
// than one after the other.
inline bool eightDigits(const unsigned char* c, uint32_t& value) {
    const auto digit = [&](int i) { return uint32_t{kClasses.of[c[i]]}; };
    // Digits are 0 to 15; white space and the rest have bit 4 set.
    if (((digit(0) | digit(1) | digit(2) | digit(3) | digit(4) | digit(5) | digit(6) | digit(7)) & 0x10) != 0)
        return false;
    value = digit(0) << 28 | digit(1) << 24 | digit(2) << 20 | digit(3) << 16 | digit(4) << 12 | digit(5) << 8 |
            digit(6) << 4 | digit(7);
    return true;
}

}  // namespace

size_t ImageFile::nextWords(uint32_t* words, size_t n) {
    size_t got = 0;
    while (got < n && !ended_) {
        // Most words are eight digits after white space: while the block
        // holds them and the character after them, they are taken whole.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block_);
        size_t at = at_;
        for (; got < n; ++got, at += 8) {
            while (at < end_ && kClasses.of[bytes[at]] == kSpace) ++at;
            if (end_ - at <= 8 || (kClasses.of[bytes[at + 8]] & 0x10) == 0 || !eightDigits(bytes + at, words[got]))
                break;
        }
        at_ = at;
        // Anything else, a character at a time.
        if (got < n) {
            if (scan(words[got])) ++got;
            else ended_ = true;
        }
    }
    return got;
}

bool ImageFile::nextWord(uint32_t& word) { return nextWords(&word, 1) == 1; }
