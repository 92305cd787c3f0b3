// The memory-image upload: the image file's words, the upload frames.
#include <cstdio>
#include <memory>

#include "image_file.h"
#include "uart_frames.h"

// ---------------------------------------------------------------- the file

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

// ---------------------------------------------------------------- the frames

namespace {

constexpr size_t kChunkAddrAt = 4;
constexpr size_t kChunkLenAt = 8;
constexpr size_t kChunkDataAt = 10;

uint8_t byteAt(const std::string& frame, size_t at) { return static_cast<uint8_t>(frame[at]); }

}  // namespace

std::string upload_frame(uint8_t addr, uint32_t chunkAddr, uint16_t chunkLen) {
    std::string frame(kUploadFrameLength, '\0');
    frame[0] = static_cast<char>(kSync0);
    frame[1] = static_cast<char>(kSync1);
    frame[2] = static_cast<char>(addr);
    frame[3] = static_cast<char>(kUploadId);
    put_upload_chunk(frame, chunkAddr, chunkLen);
    for (size_t j = 0; j < kUploadChunkWords; ++j) put_upload_word(frame, j, kUploadPadWord);
    return frame;  // its last byte stays 0x00
}

void put_upload_chunk(std::string& frame, uint32_t chunkAddr, uint16_t chunkLen) {
    for (size_t i = 0; i < 4; ++i) frame[kChunkAddrAt + i] = static_cast<char>(chunkAddr >> (24 - 8 * i));
    frame[kChunkLenAt] = static_cast<char>(chunkLen >> 8);
    frame[kChunkLenAt + 1] = static_cast<char>(chunkLen);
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

namespace {

// The image file, opened in text mode for each pass.
class ImageFileSource final : public ImageSource {
public:
    explicit ImageFileSource(const char* path) : path_(path) {}
    ~ImageFileSource() override { close(); }

    bool open() override {
        close();
        file_ = fopen(path_, "r");
        if (file_ == nullptr) return false;
        words_ = std::make_unique<ImageFile>(file_);
        words_->skipAddressToken();
        return true;
    }
    size_t nextWords(uint32_t* words, size_t n) override { return words_->nextWords(words, n); }
    bool failed() const override { return words_->failed(); }
    void close() override {
        words_.reset();
        if (file_ != nullptr) fclose(file_);
        file_ = nullptr;
    }

private:
    const char* path_;
    FILE* file_ = nullptr;
    std::unique_ptr<ImageFile> words_;
};

// The counting pass: the image's size in bytes, counted no further than
// just past the largest image an upload can carry; false when the image
// cannot be opened or read.
bool countImage(ImageSource& image, uint64_t& size) {
    if (!image.open()) return false;
    size = 0;
    uint32_t chunk[kUploadChunkWords];
    for (size_t n; size <= kMaxImageBytes && (n = image.nextWords(chunk, kUploadChunkWords)) > 0;) size += 4 * n;
    const bool read = !image.failed();
    image.close();
    return read;
}

}  // namespace

Upload boot_upload(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_path) {
    ImageFileSource image(image_path);
    return upload_image(port, addr, start_addr, image_path, image);
}

Upload upload_image(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_name,
                    ImageSource& image) {
    uint64_t counted = 0;
    if (!countImage(image, counted)) {
        printf("Can't open file\n");
        return Upload::NotOpened;
    }
    if (counted > kMaxImageBytes) {
        printf("Error: %s is too large to upload: more than %llu image bytes; nothing sent\n", image_name,
               static_cast<unsigned long long>(kMaxImageBytes));
        return Upload::NotWhole;
    }
    const uint32_t size = static_cast<uint32_t>(counted);
    // Counted in 64 bits: the largest size and the rounding pass 2^32.
    const uint32_t frames = static_cast<uint32_t>((counted + (kUploadChunkBytes - 4)) / kUploadChunkBytes);
    printf("Image size to be download by UART: %6u Bytes\n", frames * kUploadChunkBytes);
    fflush(stdout);  // the upload that follows can take long

    if (!image.open()) {
        printf("Can't open file\n");
        return Upload::NotOpened;
    }
    bool whole = true;
    uint32_t chunkAddr = start_addr;
    std::string frame = upload_frame(addr, chunkAddr, 0);  // one frame, filled anew each time
    for (uint32_t i = 0; i < frames; ++i, chunkAddr += kUploadChunkBytes) {
        const uint32_t left = size - i * kUploadChunkBytes;
        const uint32_t chunkLen = left < kUploadChunkBytes ? left : kUploadChunkBytes;
        uint32_t chunk[kUploadChunkWords];
        const size_t read = image.nextWords(chunk, chunkLen / 4);
        // Pad words in place of image words would be run as the image.
        if (read < chunkLen / 4 || image.failed()) {
            image.close();
            printf("Error: %s could not be read whole again: %u of its %u image bytes sent; "
                   "the image is not started\n",
                   image_name, i * kUploadChunkBytes, size);
            return Upload::NotWhole;
        }
        put_upload_chunk(frame, chunkAddr, static_cast<uint16_t>(chunkLen));
        for (size_t j = 0; j < kUploadChunkWords; ++j) put_upload_word(frame, j, j < read ? chunk[j] : kUploadPadWord);
        whole = send_frame(port, frame) && whole;
    }
    image.close();
    printf("%s done\n", kRequestCommands[request_index(kUploadId)].name);
    return whole ? Upload::Sent : Upload::SentShort;
}
