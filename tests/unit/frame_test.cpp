/*
 * Pins the frame helpers byte by byte: building a frame, its checksum, the big-endian field
 * accessors and the row lookup. Expected values are written out as literals, so a change of layout
 * or byte order shows directly.
 */
#include "frame.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(Frame, BufferParamStartsAtElementOneAndKeepsZeroBytes) {
    uint8_t buf[6] = {0xEE, 0x12, 0x34, 0x56, 0x78, 0xEE};
    EXPECT_EQ(build_frame(0x00, 0x29, buf + 1, 4), bytes({0x55, 0xAA, 0x00, 0x29, 0x12, 0x34, 0x56, 0x78, 0x3D}));

    const uint8_t zeros[3] = {0, 0, 0};
    // 0x44 + 0xBC = 0x100, so the checksum wraps to 0.
    EXPECT_EQ(build_frame(0x44, 0xBC, zeros, 2), bytes({0x55, 0xAA, 0x44, 0xBC, 0x00, 0x00, 0x00}));
}

TEST(Frame, ChecksumSumsAddressIdAndParamOnly) {
    // 0x10 + 0x58 + 0xFF + 0xFF = 0x266, kept as 0x66; counting the sync bytes would give 0x65.
    EXPECT_EQ(frame_checksum(bytes({0x55, 0xAA, 0x10, 0x58, 0xFF, 0xFF, 0x00})), 0x66);
    EXPECT_EQ(frame_checksum(bytes({0xFF, 0xFF, 0x00, 0x14, 0x14, 0x00})), 0x28);
}

TEST(Frame, FieldsStandMostSignificantByteFirst) {
    uint8_t at[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    put_be32(at + 1, 0x12345678);
    EXPECT_EQ(std::vector<uint8_t>(at, at + 6), (std::vector<uint8_t>{0xEE, 0x12, 0x34, 0x56, 0x78, 0xEE}));
    EXPECT_EQ(be32(at + 1), 0x12345678u);
    EXPECT_EQ(be24(at + 1), 0x123456u);
    put_be24(at, 0xABCDEF98);  // the low 24 bits
    // The fourth byte, 0x56, is left from put_be32 and shows that only three bytes were written.
    EXPECT_EQ(std::vector<uint8_t>(at, at + 4), (std::vector<uint8_t>{0xCD, 0xEF, 0x98, 0x56}));
    put_be(at, 0x3E8, 2);
    EXPECT_EQ(be(at, 2), 0x3E8u);
    EXPECT_EQ(be32(bytes_at(bytes({0, 0xF0, 0, 0x03, 0xE8}), 1)), 0xF00003E8u);
}

TEST(Frame, RowIndexFindsTheFirstRowOfItsKey) {
    struct Row {
        uint8_t id;
        uint8_t other;
    };
    constexpr Row rows[] = {{0x10, 1}, {0x20, 1}, {0x30, 2}};
    // Stops compiling if row_index is no longer constexpr.
    static_assert(row_index(rows, &Row::id, 0x20) == 1, "found when compiling");
    EXPECT_EQ(row_index(rows, &Row::id, 0x30), 2u);
    EXPECT_EQ(row_index(rows, &Row::id, 0x40), 3u);  // no row
    EXPECT_EQ(row_index(rows, &Row::other, 1), 0u);  // the first of two
}

}  // namespace
