// The memory-image upload: the image file's words, the upload frames.
#include <cstdio>

#include "image_file.h"
#include "uart_frames.h"

// ---------------------------------------------------------------- the file

namespace {

bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a hexadecimal digit, or -1.
int digitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = c | 0x20;
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

}  // namespace

int ImageFile::refill() {
    at_ = 0;
    end_ = fread(block_, 1, blockSize_, file_);
    return end_ > 0 ? static_cast<unsigned char>(block_[0]) : EOF;
}

// One "%x". What it takes stays taken when it fails: the white space and a
// sign, as the C library's scan takes them before it finds no digit.
bool ImageFile::scan(uint32_t& word) {
    int c = peek();
    while (isSpace(c)) {
        take();
        c = peek();
    }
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
        if (c == 'x' || c == 'X') {
            take();
            c = peek();
        }
    }
    uint32_t value = 0;
    for (int d; (d = digitValue(c)) >= 0; c = peek()) {
        value = value << 4 | static_cast<uint32_t>(d);
        digits = true;
        take();
    }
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

bool ImageFile::nextWord(uint32_t& word) {
    if (!ended_ && !scan(word)) ended_ = true;
    return !ended_;
}

// ---------------------------------------------------------------- the frames

namespace {

constexpr size_t kChunkAddrAt = 4;
constexpr size_t kChunkLenAt = 8;
constexpr size_t kChunkDataAt = 10;

uint8_t byteAt(const std::string& frame, size_t at) { return static_cast<uint8_t>(frame[at]); }

// Opens the image file in text mode; prints the failure.
FILE* openImage(const char* path) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) printf("Can't open file\n");
    return file;
}

}  // namespace

std::string upload_frame(uint8_t addr, uint32_t chunkAddr, uint16_t chunkLen) {
    std::string frame(kUploadFrameLength, '\0');
    frame[0] = static_cast<char>(kSync0);
    frame[1] = static_cast<char>(kSync1);
    frame[2] = static_cast<char>(addr);
    frame[3] = static_cast<char>(kUploadId);
    for (int i = 0; i < 4; ++i) frame[kChunkAddrAt + i] = static_cast<char>(chunkAddr >> (24 - 8 * i));
    frame[kChunkLenAt] = static_cast<char>(chunkLen >> 8);
    frame[kChunkLenAt + 1] = static_cast<char>(chunkLen);
    for (size_t j = 0; j < kUploadChunkWords; ++j) put_upload_word(frame, j, kUploadPadWord);
    return frame;  // its last byte stays 0x00
}

void put_upload_word(std::string& frame, size_t j, uint32_t word) {
    for (size_t i = 0; i < 4; ++i) frame[kChunkDataAt + 4 * j + i] = static_cast<char>(word >> (8 * i));
}

uint32_t upload_word(const std::string& frame, size_t j) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) word |= uint32_t{byteAt(frame, kChunkDataAt + 4 * j + i)} << (8 * i);
    return word;
}

uint32_t upload_chunk_addr(const std::string& frame) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | byteAt(frame, kChunkAddrAt + i);
    return value;
}

uint16_t upload_chunk_len(const std::string& frame) {
    return static_cast<uint16_t>(byteAt(frame, kChunkLenAt) << 8 | byteAt(frame, kChunkLenAt + 1));
}

// ---------------------------------------------------------------- the upload

bool boot_upload(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_path) {
    FILE* file = openImage(image_path);
    if (file == nullptr) return false;
    uint32_t size = 0;  // in bytes, counted in 32 bits
    {
        ImageFile words(file);
        words.skipAddressToken();
        for (uint32_t word; words.nextWord(word);) size += 4;
    }
    fclose(file);
    const uint32_t frames = (size + (kUploadChunkBytes - 4)) / kUploadChunkBytes;
    printf("Image size to be download by UART: %6u Bytes\n", frames * kUploadChunkBytes);
    fflush(stdout);  // the upload that follows can take long

    file = openImage(image_path);
    if (file == nullptr) return false;
    ImageFile words(file);
    words.skipAddressToken();
    bool ok = true;
    uint32_t chunkAddr = start_addr;
    for (uint32_t i = 0; i < frames; ++i, chunkAddr += kUploadChunkBytes) {
        const uint32_t left = size - i * kUploadChunkBytes;
        const uint32_t chunkLen = left < kUploadChunkBytes ? left : kUploadChunkBytes;
        std::string frame = upload_frame(addr, chunkAddr, static_cast<uint16_t>(chunkLen));
        uint32_t word;
        for (size_t j = 0; j < chunkLen / 4 && words.nextWord(word); ++j) put_upload_word(frame, j, word);
        ok = send_frame(port, frame) && ok;
    }
    fclose(file);
    printf("%s done\n", kRequestCommands[request_index(kUploadId)].name);
    return ok;
}
