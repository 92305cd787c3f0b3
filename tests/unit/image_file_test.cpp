#include "image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words an image file's text gives, read `blockSize` bytes at a time,
// asked for one at a time or `atATime` at a time (as the upload asks).
std::vector<uint32_t> wordsOf(const std::string& text, size_t blockSize = ImageFile::kBlock, size_t atATime = 1) {
    FILE* file = tmpfile();
    EXPECT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    ImageFile image(file, blockSize);
    image.skipAddressToken();
    std::vector<uint32_t> words;
    std::vector<uint32_t> chunk(atATime);
    if (atATime == 1)
        for (uint32_t word; image.nextWord(word);) words.push_back(word);
    else
        for (size_t n; (n = image.nextWords(chunk.data(), atATime)) > 0;)
            words.insert(words.end(), chunk.begin(), chunk.begin() + n);
    uint32_t word;
    EXPECT_FALSE(image.nextWord(word)) << "the words stay ended";
    fclose(file);
    return words;
}

TEST(ImageFile, ReadsAsTheFormattedInputPatterns) {
    struct Case {
        std::string text;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"@f0000000\n12345678 9abcdef0\n", {0x12345678, 0x9ABCDEF0}},
        {"12\t34\r\n\v\f56", {0x12, 0x34, 0x56}},      // no address token: every word counts
        {"@0\n1\n@100\n2\n", {0x1}},                    // a second token ends the words
        {" @0\n1\n", {}},                                // white space before "@": no token, no word
        {"\n@0 1", {}},
        {"", {}},
        {"@f0000000\n", {}},
        {"@0 1 zz 2", {0x1}},                            // a token that is not hexadecimal
        {"@0 1 // the end", {0x1}},
        {"1,2", {0x1}},
        {std::string("1\0 2", 4), {0x1}},                // a zero byte is no white space
        {"@ 5 6", {0x6}},                                // the token's number may stand apart
        {"@zz 1", {}},
        {"@- 5", {0x5}},                                 // the token's read took the sign
        {"- 5", {}},
        {"+-5", {}},
        {"0x10 0X1f -0x1 +A", {0x10, 0x1F, 0xFFFFFFFF, 0xA}},
        {"-1 -100000000", {0xFFFFFFFF, 0x0}},
        {"0xg", {0x0}},                                  // "0x" and no digit reads as 0
        {"0x 5", {0x0, 0x5}},
        {"00x5", {0x0}},
        {"123456789", {0x23456789}},                     // more than eight digits: the low 32 bits
        {"1234567890abcdef1 -ffffffffffffffffff", {0x0ABCDEF1, 0x1}},
        {"00000000000000000000012345678", {0x12345678}},
    };
    // Read whole, and a few bytes at a time, so that every token also stands
    // across the end of a block.
    for (const Case& c : cases)
        for (size_t blockSize : {ImageFile::kBlock, size_t{1}, size_t{2}, size_t{3}})
            EXPECT_EQ(wordsOf(c.text, blockSize), c.words) << c.text << ", blocks of " << blockSize;
}

TEST(ImageFile, WordsAndSpacesAcrossBlocks) {
    // Long runs of digits and of white space fall across the reader's blocks.
    std::string text = "@0\n";
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 20000; ++i) {
        char word[16];
        snprintf(word, sizeof word, "%x", i * 2654435761u);
        text += std::string(i % 97, '0') + word + std::string(1 + i % 13, i % 2 ? ' ' : '\n');
        expected.push_back(i * 2654435761u);
    }
    text += std::string(100000, ' ') + "1";
    expected.push_back(1);
    EXPECT_EQ(wordsOf(text), expected);
}

// Words that end right at a block's end, one byte before it or one byte
// after it, where the reader's whole-word path hands over to its
// character-at-a-time path: eight digits are the longest word taken whole,
// and a ninth digit may wait in the next block.
TEST(ImageFile, WordsEndingAtABlockEdge) {
    constexpr size_t kBlockSize = 64;
    struct Case {
        const char* word;
        uint32_t value;
    };
    const Case words[] = {{"12345678", 0x12345678}, {"123456789", 0x23456789}, {"fedcba98", 0xFEDCBA98}};
    for (const Case& w : words) {
        const size_t digits = std::string(w.word).size();
        for (size_t end : {kBlockSize - 1, kBlockSize, kBlockSize + 1, 2 * kBlockSize}) {
            // Eight-digit words up to the one under test, which ends at `end`.
            std::string text;
            std::vector<uint32_t> expected;
            while (text.size() + 9 + digits + 1 <= end) {
                text += "0000000a ";
                expected.push_back(0xA);
            }
            text += std::string(end - digits - text.size(), ' ') + w.word;
            expected.push_back(w.value);
            ASSERT_EQ(text.size(), end);
            // The file ends there, or goes on with a word on the next line.
            for (const char* after : {"", "\n1", " 2 3"}) {
                std::vector<uint32_t> all = expected;
                if (*after) all.push_back(after[1] == '1' ? 1 : 2);
                if (*after == ' ') all.push_back(3);
                EXPECT_EQ(wordsOf(text + after, kBlockSize), all)
                    << w.word << " ending at " << end << ", then '" << after << "'";
            }
        }
    }
}

// The upload reads a frame's words at a time: the same words, block edges
// and all.
TEST(ImageFile, ManyWordsAtATimeReadAsOneAtATime) {
    std::string text = "@0\n";
    for (uint32_t i = 0; i < 2000; ++i) {
        char word[16];
        snprintf(word, sizeof word, i % 5 ? "%08x" : "%09x", i * 2654435761u);
        text += std::string(word) + (i % 7 ? " " : "\r\n");
    }
    for (size_t blockSize : {size_t{61}, size_t{64}, size_t{1000}, ImageFile::kBlock}) {
        const std::vector<uint32_t> words = wordsOf(text, blockSize, 250);
        EXPECT_EQ(words, wordsOf(text, blockSize)) << "blocks of " << blockSize;
        EXPECT_EQ(words.size(), 2000u);
    }
}

TEST(ImageFile, ReadThatFailsEndsTheWordsAndIsTold) {
    // Linux opens a folder for reading; its first read fails.
    FILE* folder = fopen(testing::TempDir().c_str(), "r");
    ASSERT_NE(folder, nullptr);
    ImageFile image(folder);
    image.skipAddressToken();
    uint32_t word;
    EXPECT_FALSE(image.nextWord(word));
    EXPECT_TRUE(image.failed());
    fclose(folder);

    FILE* file = tmpfile();
    fputs("@0 1 2", file);
    rewind(file);
    ImageFile ended(file);
    ended.skipAddressToken();
    EXPECT_TRUE(ended.nextWord(word) && ended.nextWord(word) && !ended.nextWord(word));
    EXPECT_FALSE(ended.failed()) << "the end of the file is no failure";
    fclose(file);
}

}  // namespace
