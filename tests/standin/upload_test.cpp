/*
 * Checks how upload frames are gathered into an image and how the start frame closes it. Chunks go
 * through take() one by one; irregular ones add a line to the shared problems list, but their
 * bytes can still count. The start frame is the one that gets an answer, stating the byte count
 * and the address it asked for, and after it a new image may begin.
 */
#include "upload.h"

#include <gtest/gtest.h>

#include "frame_splitter.h"
#include "uart_frames.h"

namespace {

// An upload frame of `chunkLen` image bytes, the words 1, 2, 3... then pad.
std::string chunk(uint32_t chunkAddr, uint16_t chunkLen) {
    std::string frame = upload_frame(0x10, chunkAddr, chunkLen);
    // The second bound keeps an oversized chunkLen, such as 1004, from writing past the frame's
    // words. A length of 6 fills one word, as the division rounds down.
    for (size_t j = 0; j < chunkLen / 4u && j < kUploadChunkWords; ++j) put_upload_word(frame, j, uint32_t(j + 1));
    return frame;
}

std::string start(uint32_t addr) {
    const uint8_t param[4] = {uint8_t(addr >> 24), uint8_t(addr >> 16), uint8_t(addr >> 8), uint8_t(addr)};
    return build_frame(0x10, 0xBA, param, 4);
}

struct UploadCase {
    const char* name;
    std::vector<std::string> frames;
    std::vector<std::string> badFrames;  // the reason for each problem, with the frame it names
    std::string answer;                  // to the last frame, a start frame
};

class UploadTest : public testing::TestWithParam<UploadCase> {};

TEST_P(UploadTest, CollectsTheImageAndAnswersTheStart) {
    const UploadCase& c = GetParam();
    ImageUpload upload;
    std::vector<std::string> problems;
    std::optional<std::string> answer;
    for (const std::string& frame : c.frames) {
        // Looks at the answer to the frame before, so a case must have its start frame last and
        // nowhere else.
        EXPECT_FALSE(answer) << "only the start frame is answered";
        answer = upload.take(frame, problems);
    }
    EXPECT_EQ(problems, c.badFrames);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.answer + '\0');
}

std::string bad(const char* reason, const std::string& frame) { return std::string("bad ") + reason + " " + hex_bytes(frame); }

// Works on its own copy, so the caller's frame stays unchanged.
std::string withWord(std::string frame, size_t j, uint32_t word) {
    put_upload_word(frame, j, word);
    return frame;
}

// A full chunk is 1000 bytes (0x3E8), so the next address after 0xFFFFFC18 wraps to 0. A shorter
// chunk ends the image: after 996 bytes another chunk is a chunk_len problem, yet its 4 bytes make
// the count 1000. TooLong counts 1000 of its 1004 bytes. With 8 image bytes, words 0 and 1 are
// data and words 2 to 249 must be pad, so even a zero there is reported.
const UploadCase kUploadCases[] = {
    {"TwoFrames", {chunk(0xF0000000, 1000), chunk(0xF00003E8, 8), start(0xF0000000)}, {},
     "image of 1008 bytes started at 0xf0000000\n"},
    {"WholeFramesOnly", {chunk(0x0, 1000), chunk(0x3E8, 1000), start(0x0)}, {}, "image of 2000 bytes started at 0x00000000\n"},
    {"AddressWraps", {chunk(0xFFFFFC18, 1000), chunk(0x0, 4), start(0xFFFFFC18)}, {},
     "image of 1004 bytes started at 0xfffffc18\n"},
    {"NoImage", {start(0xF0000000)}, {}, "image of 0 bytes started at 0xf0000000\n"},
    {"AddressGap", {chunk(0x0, 1000), chunk(0x400, 4), start(0x0)}, {bad("chunk_addr", chunk(0x400, 4))},
     "image of 1004 bytes started at 0x00000000\n"},
    {"FrameAfterTheLast", {chunk(0x0, 996), chunk(0x3E8, 4), start(0x0)}, {bad("chunk_len", chunk(0x3E8, 4))},
     "image of 1000 bytes started at 0x00000000\n"},
    {"ZeroLength", {chunk(0x0, 0), start(0x0)}, {bad("chunk_len", chunk(0x0, 0))}, "image of 0 bytes started at 0x00000000\n"},
    {"TooLong", {chunk(0x0, 1004), start(0x0)}, {bad("chunk_len", chunk(0x0, 1004))},
     "image of 1000 bytes started at 0x00000000\n"},
    {"NotWholeWords", {chunk(0x0, 6), start(0x0)}, {bad("chunk_len", chunk(0x0, 6))}, "image of 6 bytes started at 0x00000000\n"},
    {"WordPastTheImage", {withWord(chunk(0x0, 8), 2, 0), start(0x0)}, {bad("pad", withWord(chunk(0x0, 8), 2, 0))},
     "image of 8 bytes started at 0x00000000\n"},
    {"LastPadWord", {withWord(chunk(0x0, 8), 249, 0xABCDABCE), start(0x0)},
     {bad("pad", withWord(chunk(0x0, 8), 249, 0xABCDABCE))}, "image of 8 bytes started at 0x00000000\n"},
    {"StartElsewhere", {chunk(0xF0000000, 4), start(0xF00003E8)}, {bad("start", start(0xF00003E8))},
     "image of 4 bytes started at 0xf00003e8\n"},
};

INSTANTIATE_TEST_SUITE_P(Frames, UploadTest, testing::ValuesIn(kUploadCases),
                         [](const testing::TestParamInfo<UploadCase>& info) { return info.param.name; });

TEST(ImageUpload, TheStartEndsTheImage) {
    ImageUpload upload;
    std::vector<std::string> problems;
    upload.take(chunk(0x0, 4), problems);
    EXPECT_EQ(upload.take(start(0x0), problems), std::string("image of 4 bytes started at 0x00000000\n") + '\0');
    // Following on from the first image, address 0x100 would be a gap; no problem is expected
    // because the start frame reset the upload. The count also restarts, giving 8 and not 12.
    upload.take(chunk(0x100, 8), problems);  // a new image, anywhere
    EXPECT_EQ(upload.take(start(0x100), problems), std::string("image of 8 bytes started at 0x00000100\n") + '\0');
    EXPECT_TRUE(problems.empty());
}

}  // namespace
