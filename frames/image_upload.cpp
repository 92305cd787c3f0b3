// The upload of an image file in upload frames, and the start command.
#include "image_upload.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Serial.h"
#include "image_file.h"

namespace {

// A FIFO gives its text once. Opened again it waits for a writer, who may
// never come, while the port is held; a pipe named as /dev/stdin or by the
// shell's <(...) is one too.
bool isFifo(const char* path) {
    std::error_code error;
    return std::filesystem::is_fifo(path, error);
}

// The image file, opened in text mode for each pass.
class ImageFileSource final : public ImageSource {
public:
    explicit ImageFileSource(const char* path) : path_(path) {}
    ~ImageFileSource() override { close(); }

    bool open() override {
        close();
        // A FIFO that the counting pass read has nothing left for the
        // sending pass, as a pipe has not: it finds no words.
        if (passes_++ > 0 && isFifo(path_)) return true;
        file_ = fopen(path_, "r");
        if (file_ == nullptr) return false;
        words_ = std::make_unique<ImageFile>(file_);
        words_->skipAddressToken();
        return true;
    }
    size_t nextWords(uint32_t* words, size_t n) override { return words_ ? words_->nextWords(words, n) : 0; }
    bool failed() const override { return words_ && words_->failed(); }
    void close() override {
        words_.reset();
        if (file_ != nullptr) fclose(file_);
        file_ = nullptr;
    }

private:
    const char* path_;
    int passes_ = 0;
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
    // The frames' bytes, unsigned as they are counted: %d would show the
    // largest images' counts, past 2^31, as negative.
    printf("Image size to be download by UART: %6u Bytes\n", frames * kUploadChunkBytes);
    fflush(stdout);  // on the console before the first frame, through a pipe too: the upload can take minutes

    if (!image.open()) {
        printf("Can't open file\n");
        return Upload::NotOpened;
    }
    uint32_t shortFrames = 0;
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
        if (send_frame(port, frame)) continue;
        // A port that is gone fails every frame that follows at once, each
        // with its report: a large image would flood the console for hours.
        if (port->lineFailed()) {
            image.close();
            return Upload::PortFailed;
        }
        ++shortFrames;
    }
    image.close();
    printf("%s done\n", kRequestCommands[request_index(kUploadId)].name);
    if (shortFrames == 0) return Upload::Sent;
    // The device holds the image with a hole of 1000 bytes a short frame.
    printf("Error: %s did not go out whole: %u of its %u upload frames went out short; the image is not started\n",
           image_name, shortFrames, frames);
    return Upload::NotWhole;
}

bool boot_exec(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<kStartId>(port, addr, buf); }
