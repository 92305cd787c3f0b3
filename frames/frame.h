// The UartFrame, the unit of the device protocol in both directions: its
// layout, its checksum, and its fields of more than one byte.
//
//   0x55 0xAA  addr  id  param (1 to 1006 bytes)  checksum
//
// The checksum is the low 8 bits of addr + id + every param byte (the sync
// code is not summed); image-upload frames carry 0x00 in its place. Frames
// are byte strings (std::string): a zero byte is data. Nothing here needs a
// port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t kSync0 = 0x55;
constexpr uint8_t kSync1 = 0xAA;
constexpr size_t kFrameOverhead = 5;  // sync code, address, id code, checksum
constexpr size_t kMaxFrameLength = 1011;

// The low 8 bits of the sum of bytes [2, length - 1) of a frame, that is of
// its address, id code and param.
uint8_t frame_checksum(const std::string& frame);

// 0x55 0xAA addr id param checksum.
std::string build_frame(uint8_t addr, uint8_t id, const uint8_t* param, size_t paramLength);

// Fields of more than one byte stand most significant byte first (the
// upload's image words alone do not).
constexpr uint32_t be(const uint8_t* at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | at[i];
    return value;
}
constexpr void put_be(uint8_t* at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}
constexpr uint32_t be24(const uint8_t* at) { return be(at, 3); }
constexpr uint32_t be32(const uint8_t* at) { return be(at, 4); }
constexpr void put_be24(uint8_t* at, uint32_t value) { put_be(at, value, 3); }
constexpr void put_be32(uint8_t* at, uint32_t value) { put_be(at, value, 4); }

// The bytes of a byte string from position `at`, for the helpers above.
inline const uint8_t* bytes_at(const std::string& bytes, size_t at) {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + at;
}
inline uint8_t* bytes_at(std::string& bytes, size_t at) { return reinterpret_cast<uint8_t*>(&bytes[0]) + at; }

// The position of the first row of `table` whose `column` holds `key`, or N.
// The tables of requests and of answers are searched so, also when compiling.
template <class Row, size_t N>
constexpr size_t row_index(const Row (&table)[N], uint8_t Row::*column, uint8_t key) {
    size_t i = 0;
    while (i < N && table[i].*column != key) ++i;
    return i;
}
