#include "image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words an image file's text gives, read `blockSize` bytes at a time.
std::vector<uint32_t> wordsOf(const std::string& text, size_t blockSize = ImageFile::kBlock) {
    FILE* file = tmpfile();
    EXPECT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    ImageFile image(file, blockSize);
    image.skipAddressToken();
    std::vector<uint32_t> words;
    for (uint32_t word; image.nextWord(word);) words.push_back(word);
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

}  // namespace
