#include "image_upload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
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

class BootUploadTest : public OpenPortTest {
protected:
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
        return printed([&] { result = boot_upload(&port, addr, startAddr, imagePath); });
    }

    // A file of each test's own: the tests may run at once.
    std::string path = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
                       std::to_string(getpid()) + ".mem";
    Upload result = Upload::NotWhole;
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
        ASSERT_TRUE(reopen());
        const std::vector<uint32_t> words = countingWords(c.words);
        EXPECT_EQ(upload(c.addr, c.startAddr, image(wordsText(words))), sizeLine(c.frameBytes) + "boot_upload done\n");
        EXPECT_EQ(result, Upload::Sent);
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
        ASSERT_TRUE(reopen());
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
        ASSERT_TRUE(reopen());
        EXPECT_EQ(upload(0, 0, image(c.text)), sizeLine(c.frameBytes) + "boot_upload done\n") << c.text;
        EXPECT_EQ(fp.written, joined(framesOf(0, 0, c.words))) << c.text;
        EXPECT_EQ(result, Upload::Sent);
    }
}

TEST_F(BootUploadTest, MissingFilePrintsOnlyItsLine) {
    EXPECT_EQ(upload(0x10, 0, (path + ".missing").c_str()), "Can't open file\n");
    EXPECT_EQ(result, Upload::NotOpened);
    EXPECT_EQ(fp.count("WriteFile"), 0);
}

// The two passes disagree: the file changes between them, or cannot be
// read again. What goes out is the counted image's own words, or nothing.
TEST_F(BootUploadTest, FileThatShrinksIsCutAtTheFrameItCannotFill) {
    const std::vector<uint32_t> words = countingWords(10000);  // 40 frames, from a file of 90 KB
    const char* imagePath = image(wordsText(words));
    fp.onWrite = [&] { image(""); };  // the file is emptied once the first frame is out
    const std::string out = upload(0x10, 0x1000, imagePath);
    // The reader had a block of the file in hand: the frames it fills go out
    // whole, and the first it cannot fill does not go out at all.
    const size_t sent = fp.written.size() / 1011;
    ASSERT_GT(sent, 0u);
    ASSERT_LT(sent, 40u);
    const std::vector<std::string> expected = framesOf(0x10, 0x1000, words);
    EXPECT_EQ(fp.written, joined({expected.begin(), expected.begin() + sent}));
    EXPECT_EQ(out, sizeLine(" 40000") + "Error: " + path + " could not be read whole again: " +
                       std::to_string(sent * 1000) + " of its 40000 image bytes sent; the image is not started\n");
    EXPECT_EQ(result, Upload::NotWhole);
}

TEST_F(BootUploadTest, FileThatGrowsSendsTheWordsFirstCounted) {
    const std::vector<uint32_t> words = countingWords(251);
    const char* imagePath = image(wordsText(words));
    fp.onWrite = [&] {
        FILE* file = fopen(imagePath, "a");
        fputs("deadbeef\n", file);
        fclose(file);
    };
    EXPECT_EQ(upload(0, 0, imagePath), sizeLine("  2000") + "boot_upload done\n");
    EXPECT_EQ(fp.written, joined(framesOf(0, 0, words)));
    EXPECT_EQ(result, Upload::Sent);
}

// An image through a pipe (the shell's <(...), or /dev/stdin) is drained by
// the counting pass: the second finds nothing, and nothing is sent.
TEST_F(BootUploadTest, PipedImageIsNotSentAsPadWords) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = wordsText(countingWords(300));
    ASSERT_EQ(write(ends[1], text.data(), text.size()), ssize_t(text.size()));
    close(ends[1]);
    const std::string piped = "/proc/self/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(upload(0x10, 0, piped.c_str()),
              sizeLine("  2000") + "Error: " + piped +
                  " could not be read whole again: 0 of its 1200 image bytes sent; the image is not started\n");
    close(ends[0]);
    EXPECT_EQ(fp.count("WriteFile"), 0);
    EXPECT_EQ(result, Upload::NotWhole);
}

// A read that fails is no end of the image. Linux opens a folder for
// reading, and its first read fails: that is a file that cannot be opened.
TEST_F(BootUploadTest, FolderIsAFileThatCannotBeOpened) {
    EXPECT_EQ(upload(0x10, 0, testing::TempDir().c_str()), "Can't open file\n");
    EXPECT_EQ(result, Upload::NotOpened);
    EXPECT_EQ(fp.count("WriteFile"), 0);
}

// A frame that goes out short leaves a hole in the device's image: on a
// port that still works it is reported, the next follows, and the image is
// not started; on a port that has failed the upload stops at that frame.
TEST_F(BootUploadTest, FrameThatGoesOutShort) {
    const std::string fail500 = "Uart Send Fail!!!\nstr len : 1011, send byte:500\n";
    const std::string fail0 = "Uart Send Fail!!!\nstr len : 1011, send byte:0\n";
    struct Case {
        const char* what;
        std::deque<fake::WriteResult> writes;
        bool lineGone;
        std::string printed;  // after the size line
        int frameWrites;
        int lineChecks;  // the line's state asked after each frame that went out short, and only then
        Upload result;
    };
    const Case cases[] = {
        {"short and failed, the port working",
         {{true, 1011}, {true, 500}, {false, 0}},
         false,
         fail500 + fail0 + "boot_upload done\nError: " + path +
             " did not go out whole: 2 of its 4 upload frames went out short; the image is not started\n",
         4,  // no retry, no frame left out
         2,
         Upload::NotWhole},
        {"the last one, the port working",
         {{true, 1011}, {true, 1011}, {true, 1011}, {true, 1010}},
         false,
         "Uart Send Fail!!!\nstr len : 1011, send byte:1010\nboot_upload done\nError: " + path +
             " did not go out whole: 1 of its 4 upload frames went out short; the image is not started\n",
         4,
         1,
         Upload::NotWhole},
        {"the port gone", {{true, 1011}, {false, 0}}, true, fail0, 2, 1, Upload::PortFailed},
        {"the port gone mid-frame", {{true, 500}}, true, fail500, 1, 1, Upload::PortFailed},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(reopen());
        fp.writes = c.writes;
        fp.failClearCommError = c.lineGone;
        EXPECT_EQ(upload(0, 0, image(wordsText(countingWords(751)))), sizeLine("  4000") + c.printed) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(fp.count("WriteFile"), c.frameWrites) << c.what;
        EXPECT_EQ(fp.count("ClearCommError"), c.lineChecks) << c.what;
    }
}

// The upload can take minutes: the size line must be on the console before
// it starts, also where the output is buffered as a pipe's is.
TEST_F(BootUploadTest, SizeLineIsOnTheConsoleBeforeTheFirstFrame) {
    std::string atFirstFrame;
    fp.onWrite = [&] {
        if (fp.count("WriteFile") == 1) atFirstFrame = reachedStdout();
    };
    upload(0, 0, image(wordsText(countingWords(251))));
    EXPECT_EQ(atFirstFrame, sizeLine("  2000"));
}

// A named FIFO gives its text to the counting pass; opened a second time it
// would wait for a writer who does not come, with the port held. It ends as
// an image through a pipe does. Should the upload open it again, a writer
// comes after a while with nothing to write, so that the test fails rather
// than hangs.
TEST_F(BootUploadTest, NamedFifoIsReadOnceAndNotWaitedOn) {
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = wordsText(countingWords(300));
    std::atomic<bool> done{false}, rescued{false};
    std::thread writer([&] {
        FILE* file = fopen(fifo.c_str(), "w");  // once the counting pass opens it
        fputs(text.c_str(), file);
        fclose(file);
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        rescued = true;
        fclose(fopen(fifo.c_str(), "w"));
    });
    const std::string out = upload(0x10, 0, fifo.c_str());
    done = true;
    writer.join();
    std::remove(fifo.c_str());
    EXPECT_FALSE(rescued) << "the second opening waited for a writer";
    EXPECT_EQ(out, sizeLine("  2000") + "Error: " + fifo +
                       " could not be read whole again: 0 of its 1200 image bytes sent; the image is not started\n");
    EXPECT_EQ(fp.count("WriteFile"), 0);
    EXPECT_EQ(result, Upload::NotWhole);
}

// The words of an image without a file: each pass gives its count of words
// (word i is i), then ends or fails; a pass past the script cannot open.
class ScriptedImage final : public ImageSource {
public:
    struct Pass {
        uint64_t words;
        bool fails = false;  // the read fails after the words
    };
    explicit ScriptedImage(std::vector<Pass> passes) : passes_(std::move(passes)) {}

    bool open() override {
        given_ = 0;
        return ++pass_ < passes_.size();
    }
    size_t nextWords(uint32_t* words, size_t n) override {
        const size_t got = static_cast<size_t>(std::min<uint64_t>(n, passes_[pass_].words - given_));
        if (pass_ > 0)  // the counting pass does not look at the words
            for (size_t i = 0; i < got; ++i) words[i] = static_cast<uint32_t>(given_ + i);
        given_ += got;
        return got;
    }
    bool failed() const override { return passes_[pass_].fails && given_ == passes_[pass_].words; }
    void close() override {}

    uint64_t given() const { return given_; }  // words given in the latest pass

private:
    std::vector<Pass> passes_;
    size_t pass_ = size_t(-1);
    uint64_t given_ = 0;
};

std::vector<uint32_t> firstWords(size_t n) {
    std::vector<uint32_t> words(n);
    for (size_t i = 0; i < n; ++i) words[i] = static_cast<uint32_t>(i);
    return words;
}

class UploadImageTest : public BootUploadTest {
protected:
    std::string upload(ScriptedImage& image, uint32_t startAddr = 0xF0000000) {
        return printed([&] { result = upload_image(&port, 0x10, startAddr, "fw.mem", image); });
    }
};

TEST_F(UploadImageTest, ReadThatFailsIsNoEndOfTheImage) {
    const auto cut = [](const char* sent) {
        return std::string("Error: fw.mem could not be read whole again: ") + sent +
               " of its 2400 image bytes sent; the image is not started\n";
    };
    struct Case {
        const char* what;
        std::vector<ScriptedImage::Pass> passes;
        std::string printed;
        size_t framesSent;
        Upload result;
    };
    const Case cases[] = {
        {"in the counting pass", {{600, true}, {600}}, "Can't open file\n", 0, Upload::NotOpened},
        {"in the sending pass, in the second frame", {{600}, {400, true}}, sizeLine("  3000") + cut("1000"), 1,
         Upload::NotWhole},
        // The last word's end was found by a read that failed: it may be cut short.
        {"right after the last word", {{600}, {600, true}}, sizeLine("  3000") + cut("2000"), 2, Upload::NotWhole},
        {"in neither", {{600}, {600}}, sizeLine("  3000") + "boot_upload done\n", 3, Upload::Sent},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(reopen());
        ScriptedImage image(c.passes);
        EXPECT_EQ(upload(image), c.printed) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        const std::vector<std::string> frames = framesOf(0x10, 0xF0000000, firstWords(600));
        EXPECT_EQ(fp.written, joined({frames.begin(), frames.begin() + c.framesSent})) << c.what;
    }
}

// The size line and the frames' byte count are 32 bits: past 4294967000
// bytes of frames they would wrap, and the device would get a sliver of the
// image reported as sent.
TEST_F(UploadImageTest, ImageTooLargeForTheByteCountIsRefusedBeforeAnythingIsSent) {
    const uint64_t limitWords = kMaxImageBytes / 4;
    EXPECT_EQ(kMaxImageBytes, 4294967000u);
    const std::string refused =
        "Error: fw.mem is too large to upload: more than 4294967000 image bytes; nothing sent\n";
    for (uint64_t words : {limitWords + 1, uint64_t(1) << 30, (uint64_t(1) << 30) + 250, uint64_t(1) << 33}) {
        ASSERT_TRUE(reopen());
        ScriptedImage image({ScriptedImage::Pass{words}, ScriptedImage::Pass{words}});
        EXPECT_EQ(upload(image), refused) << words;
        EXPECT_EQ(result, Upload::NotWhole) << words;
        EXPECT_EQ(fp.count("WriteFile"), 0) << words;
        EXPECT_LE(image.given(), limitWords + kUploadChunkWords) << "counted no further than the limit";
    }
    // At the limit the image is taken; here its second opening fails.
    ScriptedImage largest({ScriptedImage::Pass{limitWords}});
    EXPECT_EQ(upload(largest), sizeLine("4294967000") + "Can't open file\n");
    EXPECT_EQ(result, Upload::NotOpened);
}

}  // namespace
