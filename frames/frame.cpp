// Building a frame and summing its checksum.
#include "frame.h"

uint8_t frame_checksum(const std::string& frame) {
    unsigned sum = 0;
    // Comparing i + 1 rather than size() - 1 keeps an empty frame from wrapping; under four bytes
    // the sum is 0.
    for (size_t i = 2; i + 1 < frame.size(); ++i) sum += static_cast<uint8_t>(frame[i]);
    return static_cast<uint8_t>(sum);
}

std::string build_frame(uint8_t addr, uint8_t id, const uint8_t* param, size_t paramLength) {
    std::string frame;
    frame.reserve(paramLength + kFrameOverhead);
    frame += static_cast<char>(kSync0);
    frame += static_cast<char>(kSync1);
    frame += static_cast<char>(addr);
    frame += static_cast<char>(id);
    frame.append(reinterpret_cast<const char*>(param), paramLength);
    // Holds the checksum's place: frame_checksum skips the last byte, so without this the final
    // param byte would go unsummed and be overwritten.
    frame += '\0';
    frame.back() = static_cast<char>(frame_checksum(frame));
    return frame;
}
