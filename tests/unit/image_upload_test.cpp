#include "uart_frames.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The upload frames of an image, byte for byte, written out here apart from
// the kit's own builder.
std::vector<std::string> framesOf(uint8_t addr, uint32_t startAddr, const std::vector<uint32_t>& words) {
    std::vector<std::string> frames;
    const size_t size = 4 * words.size();
    for (size_t at = 0; at < size; at += 1000, startAddr += 1000) {
        const size_t len = std::min<size_t>(1000, size - at);
        std::string f = bytes({0x55, 0xAA, addr, 0xB9, int(startAddr >> 24), int(startAddr >> 16 & 0xFF),
                               int(startAddr >> 8 & 0xFF), int(startAddr & 0xFF), int(len >> 8), int(len & 0xFF)});
        for (size_t j = 0; j < 250; ++j) {
            const uint32_t w = at / 4 + j < words.size() && j < len / 4 ? words[at / 4 + j] : 0xABCDABCD;
            f += bytes({int(w & 0xFF), int(w >> 8 & 0xFF), int(w >> 16 & 0xFF), int(w >> 24)});
        }
        f += '\0';
        frames.push_back(f);
    }
    return frames;
}

std::string joined(const std::vector<std::string>& frames) {
    std::string all;
    for (const std::string& f : frames) all += f;
    return all;
}

std::string sizeLine(const char* frameBytes) {
    return std::string("Image size to be download by UART: ") + frameBytes + " Bytes\n";
}

class BootUploadTest : public FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        ASSERT_TRUE(port.open("COM3", 500000, 2, 8, 2, 1));
    }
    void TearDown() override { std::remove(path.c_str()); }

    // Writes the image file; returns its path.
    const char* image(const std::string& text) {
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        return path.c_str();
    }

    // Runs boot_upload; returns what it printed.
    std::string upload(uint8_t addr, uint32_t startAddr, const char* imagePath) {
        return printed([&] { ok = boot_upload(&port, addr, startAddr, imagePath); });
    }

    VySerialPort port;
    // A file of each test's own: the tests may run at once.
    std::string path = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
                       std::to_string(getpid()) + ".mem";
    bool ok = false;
};

std::string wordsText(const std::vector<uint32_t>& words) {
    std::string text = "@f0000000\n";
    for (uint32_t w : words) {
        char line[16];
        snprintf(line, sizeof line, "%08x\n", w);
        text += line;
    }
    return text;
}

std::vector<uint32_t> countingWords(size_t n) {
    std::vector<uint32_t> words;
    for (size_t i = 0; i < n; ++i) words.push_back(0x01000000u * uint32_t(i % 251) + uint32_t(i));
    return words;
}

TEST_F(BootUploadTest, FrameLayout) {
    struct Case {
        size_t words;
        uint8_t addr;
        uint32_t startAddr;
        const char* frameBytes;  // as the size line prints it
    };
    const Case cases[] = {
        {1, 0x10, 0xF0000000, "  1000"},    // chunk_len 4, then 249 pad words
        {250, 0x00, 0xF0000000, "  1000"},  // chunk_len 1000, no pad word
        {251, 0x10, 0xF0000000, "  2000"},  // the second frame at start + 1000, chunk_len 4
        {251, 0x10, 0xFFFFFC18, "  2000"},  // the second frame's address wraps to 0
        {1000, 0x7F, 0x12345678, "  4000"},
    };
    for (const Case& c : cases) {
        fake::reset();
        ASSERT_TRUE(port.open("COM3", 500000, 2, 8, 2, 1));
        const std::vector<uint32_t> words = countingWords(c.words);
        EXPECT_EQ(upload(c.addr, c.startAddr, image(wordsText(words))), sizeLine(c.frameBytes) + "boot_upload done\n");
        EXPECT_TRUE(ok);
        EXPECT_EQ(fp.written, joined(framesOf(c.addr, c.startAddr, words))) << c.words;
        EXPECT_EQ(fp.count("WriteFile"), (int(c.words) + 249) / 250);  // one write a frame
    }
}

TEST_F(BootUploadTest, ByteOrdersAndAddressWrap) {
    struct Case {
        uint32_t startAddr;
        size_t frame;        // which frame
        std::string header;  // its first 14 bytes
    };
    const Case cases[] = {
        {0xF0000000, 0, bytes({0x55, 0xAA, 0x10, 0xB9, 0xF0, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x78, 0x56, 0x34, 0x12})},
        {0xF0000000, 1, bytes({0x55, 0xAA, 0x10, 0xB9, 0xF0, 0x00, 0x03, 0xE8, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00})},
        {0xFFFFFC18, 1, bytes({0x55, 0xAA, 0x10, 0xB9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00})},
    };
    std::string text = "@0\n12345678\n";
    for (int i = 0; i < 249; ++i) text += "0\n";
    text += "1\n";
    for (const Case& c : cases) {
        fake::reset();
        ASSERT_TRUE(port.open("COM3", 500000, 2, 8, 2, 1));
        upload(0x10, c.startAddr, image(text));
        ASSERT_EQ(fp.written.size(), 2 * 1011u);
        const std::string frame = fp.written.substr(1011 * c.frame, 1011);
        EXPECT_EQ(frame.substr(0, 14), c.header);
        EXPECT_EQ(frame.substr(14, 4), c.frame ? bytes({0xCD, 0xAB, 0xCD, 0xAB}) : bytes({0, 0, 0, 0}));
        EXPECT_EQ(frame.back(), '\0');
    }
}

TEST_F(BootUploadTest, FileCases) {
    struct Case {
        std::string text;
        const char* frameBytes;
        std::vector<uint32_t> words;  // the image
    };
    const Case cases[] = {
        {"1 2 3", "  1000", {1, 2, 3}},               // no address token
        {"@0 1 2\n@400 3 4", "  1000", {1, 2}},       // the second token ends the image
        {" @0 1 2", "     0", {}},                    // white space before "@": no word
        {"", "     0", {}},
        {"@f0000000\n", "     0", {}},
        {"@0 1 2 zz 3", "  1000", {1, 2}},            // a token that is not hexadecimal
        {"@0 1 123456789 3", "  1000", {1, 0x23456789, 3}},  // more than eight digits: the low 32 bits
    };
    for (const Case& c : cases) {
        fake::reset();
        ASSERT_TRUE(port.open("COM3", 500000, 2, 8, 2, 1));
        EXPECT_EQ(upload(0, 0, image(c.text)), sizeLine(c.frameBytes) + "boot_upload done\n") << c.text;
        EXPECT_EQ(fp.written, joined(framesOf(0, 0, c.words))) << c.text;
        EXPECT_TRUE(ok);
    }
}

TEST_F(BootUploadTest, MissingFilePrintsOnlyItsLine) {
    EXPECT_EQ(upload(0x10, 0, (path + ".missing").c_str()), "Can't open file\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(fp.count("WriteFile"), 0);
}

TEST_F(BootUploadTest, WordsThatCanNoLongerBeReadArePadWords) {
    const std::vector<uint32_t> words = countingWords(10000);  // 40 frames, from a file of 90 KB
    const char* imagePath = image(wordsText(words));
    fp.onWrite = [&] { image(""); };  // the file is emptied once the first frame is out
    EXPECT_EQ(upload(0x10, 0x1000, imagePath), sizeLine(" 40000") + "boot_upload done\n");
    const std::vector<std::string> expected = framesOf(0x10, 0x1000, words);
    ASSERT_EQ(fp.written.size(), expected.size() * 1011);
    EXPECT_EQ(fp.written.substr(0, 1011), expected[0]);
    // By frame 20 the words read before the file changed are long used up.
    std::vector<std::string> padded = framesOf(0x10, 0x1000, std::vector<uint32_t>(10000, 0xABCDABCD));
    EXPECT_EQ(fp.written.substr(20 * 1011), joined({padded.begin() + 20, padded.end()}));
}

TEST_F(BootUploadTest, ShortFrameIsReportedAndTheNextFollows) {
    fp.writes = {{true, 1011}, {true, 500}, {false, 0}};
    const std::string out = upload(0, 0, image(wordsText(countingWords(751))));
    EXPECT_EQ(out, sizeLine("  4000") + "Uart Send Fail!!!\nstr len : 1011, send byte:500\n" +
                       "Uart Send Fail!!!\nstr len : 1011, send byte:0\nboot_upload done\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(fp.count("WriteFile"), 4);  // no retry, no frame left out
}

}  // namespace
