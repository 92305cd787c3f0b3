// The upload frame's layout: its fields, its words and its pad.
#include "image_upload.h"

namespace {

// The offsets follow from the field widths: four header bytes, then a 4-byte address at 4, a
// 2-byte length at 8, and the words from 10 on. Widening a field moves the ones after it.
constexpr size_t kChunkAddrAt = 4;
constexpr size_t kChunkLenAt = 8;
constexpr size_t kChunkDataAt = 10;

}  // namespace

std::string upload_frame(uint8_t addr, uint32_t chunkAddr, uint16_t chunkLen) {
    std::string frame(kUploadFrameLength, '\0');
    frame[0] = static_cast<char>(kSync0);
    frame[1] = static_cast<char>(kSync1);
    frame[2] = static_cast<char>(addr);
    frame[3] = static_cast<char>(kUploadId);
    put_upload_chunk(frame, chunkAddr, chunkLen);
    // Every word starts as the pad, so a chunk that fills only the first few leaves valid padding
    // behind them.
    for (size_t j = 0; j < kUploadChunkWords; ++j) put_upload_word(frame, j, kUploadPadWord);
    return frame;  // its last byte stays 0x00
}

void put_upload_chunk(std::string& frame, uint32_t chunkAddr, uint16_t chunkLen) {
    put_be32(bytes_at(frame, kChunkAddrAt), chunkAddr);
    put_be(bytes_at(frame, kChunkLenAt), chunkLen, 2);
}

void put_upload_word(std::string& frame, size_t j, uint32_t word) {
    // Low byte first: 0x11223344 as word 2 puts 44 33 22 11 at offsets 18 to 21. j is not checked
    // and must stay below kUploadChunkWords.
    for (size_t i = 0; i < 4; ++i) frame[kChunkDataAt + 4 * j + i] = static_cast<char>(word >> (8 * i));
}

// The image words alone stand least significant byte first.
uint32_t upload_word(const std::string& frame, size_t j) {
    const uint8_t* at = bytes_at(frame, kChunkDataAt + 4 * j);
    return uint32_t{at[3]} << 24 | uint32_t{at[2]} << 16 | uint32_t{at[1]} << 8 | at[0];
}

uint32_t upload_chunk_addr(const std::string& frame) { return be32(bytes_at(frame, kChunkAddrAt)); }

uint16_t upload_chunk_len(const std::string& frame) {
    return static_cast<uint16_t>(be(bytes_at(frame, kChunkLenAt), 2));
}
