/*
 * Feeds byte streams to the frame splitter in chunks, as serial reads might return them, and
 * checks how they are cut into frames and rejected pieces. feed() returns what can be settled so
 * far, while flush() stands for silence on the line and gives up whatever was held back. The table
 * compares log lines, and the later tests look at the pieces themselves for the upload frame's
 * zero checksum and for endless noise.
 */
#include "frame_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uart_frames.h"

namespace {

// Takes two digits at a time; an odd last digit is dropped, and std::stoi throws on a pair that
// does not start as hex.
std::string bytes_of(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<std::string> lines_of(const std::vector<Received>& pieces) {
    std::vector<std::string> lines;
    for (const Received& piece : pieces) lines.push_back(log_line(piece));
    return lines;
}

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;        // hex, as the reads return them
    std::vector<std::string> beforeSilence;  // lines once every chunk is in
    std::vector<std::string> afterSilence;   // lines that flush() adds
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, LogsWhatCame) {
    const SplitCase& c = GetParam();
    FrameSplitter splitter;
    std::vector<std::string> lines;
    for (const std::string& chunk : c.chunks) {
        const std::vector<std::string> more = lines_of(splitter.feed(bytes_of(chunk)));
        lines.insert(lines.end(), more.begin(), more.end());
    }
    EXPECT_EQ(lines, c.beforeSilence);
    // pending() must agree with flush(): it is true exactly when silence would still bring out a
    // line.
    EXPECT_EQ(splitter.pending(), !c.afterSilence.empty());
    EXPECT_EQ(lines_of(splitter.flush()), c.afterSilence);
    EXPECT_FALSE(splitter.pending());
}

// The checksum is the low byte of the sum from the address on: 10 + 29 + 01 + 02 + 03 + 04 = 43 in
// hex. Noise or a bad frame is reported before silence when a good frame follows it, otherwise at
// the flush. In FrameInsideCut the unfinished long frame might still claim the later bytes as
// data, so both lines wait for the flush.
const SplitCase kSplitCases[] = {
    {"Frame", {"55aa00141428"}, {"55aa00141428"}, {}},
    {"FrameByteByByte", {"55", "aa", "00", "14", "14", "28"}, {"55aa00141428"}, {}},
    {"FramesBackToBack", {"55aa001414285555aa0015152a"}, {"55aa00141428", "bad nosync 55", "55aa0015152a"}, {}},
    {"FrameWithData", {"55aa102901020304", "43"}, {"55aa10290102030443"}, {}},
    // A line left cooked turns 0x0A into 0x0D 0x0A.
    {"NewlineGrownToCrLf", {"55aa10290d0a0d0a0d0a0d0a61"}, {}, {"bad checksum 55aa10290d0a0d0a0d0a0d0a61"}},
    {"StrayByteBefore", {"0d55aa00141428"}, {"bad nosync 0d", "55aa00141428"}, {}},
    {"NoiseAlone", {"000102"}, {}, {"bad nosync 000102"}},
    {"UnknownId", {"55aa00ffff", "fe"}, {}, {"bad id 55aa00fffffe"}},
    {"BadChecksumThenFrame", {"55aa0014142955aa00141428"}, {"bad checksum 55aa00141429", "55aa00141428"}, {}},
    {"Cut", {"55aa0014"}, {}, {"bad cut 55aa0014"}},
    {"NoiseThenCut", {"0d0a55aa"}, {}, {"bad nosync 0d0a", "bad cut 55aa"}},
    // The start of a long frame that never came does not hide a whole frame behind it.
    {"FrameInsideCut", {"55aa00e1000155aa00141428"}, {}, {"bad cut 55aa00e10001", "55aa00141428"}},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so case
// names cannot hold spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Streams, SplitTest, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The image-upload frame is the longest, and carries 0x00 in place of its sum.
TEST(SplitUpload, ChecksumIsZero) {
    const RequestCommand* row = find_request(0xB9);
    ASSERT_NE(row, nullptr);
    const std::string param(row->paramLength, '\x01');
    std::string frame = build_frame(0, 0xB9, reinterpret_cast<const uint8_t*>(param.data()), param.size());
    ASSERT_EQ(frame.size(), kMaxFrameLength);

    // build_frame's last byte is replaced by the zero that this frame is expected to carry.
    frame.back() = '\0';
    FrameSplitter splitter;
    const std::vector<Received> good = splitter.feed(frame);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].kind, Received::Kind::Frame);
    EXPECT_EQ(good[0].bytes, frame);

    // The ordinary sum is wrong for this id. The frame is held, not reported at once, and comes
    // out whole at the flush.
    frame.back() = static_cast<char>(frame_checksum(frame));
    EXPECT_TRUE(splitter.feed(frame).empty());
    const std::vector<Received> bad = splitter.flush();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].kind, Received::Kind::BadChecksum);
    EXPECT_EQ(bad[0].bytes, frame);
}

// Noise without end is still logged while it lasts.
TEST(SplitNoise, LongRunIsBounded) {
    FrameSplitter splitter;
    // Noise of exactly three times the limit comes out during feed() as three full pieces, with no
    // remainder left for a flush.
    const std::vector<Received> pieces = splitter.feed(std::string(3 * kLongestJunk, '\x01'));
    ASSERT_EQ(pieces.size(), 3u);
    for (const Received& piece : pieces) EXPECT_EQ(piece.bytes.size(), kLongestJunk);
    EXPECT_FALSE(splitter.pending());
}

}  // namespace
