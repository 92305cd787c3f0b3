// Reading a memory-image file: an optional address token, then 32-bit
// hexadecimal words.
//
//   @f0000000
//   12345678 9abcdef0
//   0000002a
//
// The words are read as the formatted-input patterns "@%x" (once, at the
// start) and then "%x" (once a word) read them from a stream, with the C
// library's rules (glibc's, where C libraries differ), character for
// character:
//   - "@%x" takes the "@" only as the very first character; a file that
//     begins otherwise (white space included) gives up nothing to it.
//   - "%x" skips white space (blank, tab, line end, vertical tab, form
//     feed, carriage return), takes an optional "+" or "-", an optional
//     "0x" or "0X", then hexadecimal digits of either case. A "-" negates
//     the value modulo 2^32. "0x" with no digit after it reads as 0. A sign
//     with no digit after it is taken, and the read fails.
//   - The words end at the end of the file or at the first token that does
//     not read as a number (a second "@", a comment); nothing after it is
//     read.
// A word of more than eight digits keeps the low 32 bits of its number, as
// the kit's argument rule does, on every platform (C libraries differ
// there: glibc saturates past sixteen digits, the Windows one wraps).
//
// The file is read in blocks of a fixed size: memory use does not grow with
// the image. A read that fails (a directory, an I/O error) is not the end of
// the file: the words end there, and failed() tells it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class ImageFile {
public:
    static constexpr size_t kBlock = 32 * 1024;

    // Reads from `file` (not owned) from its current position, at most
    // `blockSize` bytes at a time (up to kBlock; less only to test the
    // reader where blocks end).
    explicit ImageFile(FILE* file, size_t blockSize = kBlock)
        : file_(file), blockSize_(blockSize < kBlock ? blockSize : kBlock) {}
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // "@%x", first of all: takes an address token at the very first
    // character, if there is one; its number is not used.
    void skipAddressToken();

    // "%x": the next word. False at the end of the words, and from then on.
    bool nextWord(uint32_t& word);
    // The next n words, or as many as there are; returns how many.
    size_t nextWords(uint32_t* words, size_t n);

    // Whether a read of the file failed. The words end where it did, and
    // the last of them may be cut short: none of them is to be trusted.
    bool failed() const { return failed_; }

private:
    // The next character, not taken; EOF at the end of the file.
    int peek() { return at_ < end_ ? static_cast<unsigned char>(block_[at_]) : refill(); }
    void take() { ++at_; }
    int refill();
    int skipSpace();  // returns the first character it does not take, or EOF
    void takeDigits(uint32_t& value, bool& digits);  // adds them to value
    bool scan(uint32_t& word);

    FILE* file_;
    size_t blockSize_;
    size_t at_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    char block_[kBlock];
};
