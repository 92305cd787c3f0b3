// The board collecting an upload and answering its start.
#include "upload.h"

#include <cstdio>

#include "frame_splitter.h"
#include "image_upload.h"

namespace {

// The cast matters where char is signed: 0xBA would otherwise compare as a negative number. The
// frame must hold at least four bytes.
uint8_t idOf(const std::string& frame) { return static_cast<uint8_t>(frame[3]); }

}  // namespace

std::optional<std::string> ImageUpload::take(const std::string& frame, std::vector<std::string>& problems) {
    if (idOf(frame) == kStartId) return start(frame, problems);
    collect(frame, problems);
    return std::nullopt;
}

void ImageUpload::collect(const std::string& frame, std::vector<std::string>& problems) {
    const auto bad = [&](const char* reason) { problems.push_back(std::string("bad ") + reason + " " + hex_bytes(frame)); };
    const uint32_t chunkAddr = upload_chunk_addr(frame);
    const uint32_t chunkLen = upload_chunk_len(frame);
    if (!begun_) firstAddr_ = chunkAddr;
    if (begun_ && chunkAddr != nextAddr_) bad("chunk_addr");
    if (lastCame_ || chunkLen == 0 || chunkLen > kUploadChunkBytes || chunkLen % 4 != 0) bad("chunk_len");
    // Rounding up skips a word that is only partly data: a length of 5 starts the check at word 2.
    for (size_t j = (chunkLen + 3) / 4; j < kUploadChunkWords; ++j) {
        if (upload_word(frame, j) != kUploadPadWord) {
            bad("pad");
            break;
        }
    }
    begun_ = true;
    lastCame_ = lastCame_ || chunkLen < kUploadChunkBytes;
    // Moves by a whole chunk whatever the length: frames of 1000, 1000 and 24 bytes from 0x1000
    // set 0x13e8, then 0x17d0 as the next address, and count 2024 bytes.
    nextAddr_ = chunkAddr + kUploadChunkBytes;
    bytes_ += chunkLen < kUploadChunkBytes ? chunkLen : kUploadChunkBytes;
}

std::optional<std::string> ImageUpload::start(const std::string& frame, std::vector<std::string>& problems) {
    const uint32_t addr = be32(bytes_at(frame, 4));
    // With no upload frame before it there is no address to compare, and the answer reports 0
    // bytes.
    if (begun_ && addr != firstAddr_) problems.push_back("bad start " + hex_bytes(frame));
    char text[64];
    // Formatted before the reset clears bytes_; the longest text, 48 characters, fits the buffer.
    const int length = snprintf(text, sizeof text, "image of %u bytes started at 0x%08x\n", bytes_, addr);
    *this = ImageUpload();
    return std::string(text, static_cast<size_t>(length)) + '\0';
}
