/*
 * Checks the text that the answer readers print for a received frame, and the word dump made by
 * dispstr. A test builds a frame with answer and put, and run queues it as the single read of the
 * fake port, calls the reader and returns the captured output. The readers place the parameter in
 * the caller's buffer from element 1 on and print from there, so a buffer needs one byte more than
 * the parameter. When no answer arrives, the readout shows whatever the buffer held before.
 */
#include "answers.h"

#include "test_support.h"

namespace {

// Pointer and size go in separately, so zero bytes inside param stay part of the frame.
std::string answer(uint8_t addr, uint8_t id, const std::string& param) {
    return build_frame(addr, id, reinterpret_cast<const uint8_t*>(param.data()), param.size());
}

// Fields most significant byte first.
void put(std::string& to, uint32_t value, int bytes) {
    // Three bytes of 1000000 (0x0F4240) take the shifts 16, 8 and 0 and append 0F 42 40. The cast
    // keeps the low eight bits of each shifted value; bits above the requested width are dropped.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) to += static_cast<char>(value >> shift);
}

// A readout between the two colours of a reader with its display flag set.
std::string coloured(const std::string& text) { return "<colour 0C>" + text + "<colour 08>"; }

// Shared by the reader tests. The buffer belongs to the test and run never clears it, so what one
// run leaves there is still present in the next.
class ReadoutTest : public OpenPortTest {
protected:
    // Runs the reader on one read that delivers `came`, into buf.
    std::string run(AnswerReader reader, const std::string& came, uint8_t* buf, uint8_t printFlag = 1,
                    uint8_t addr = 0x10) {
        // Leftover reads from an earlier run would otherwise be delivered ahead of this one. An
        // empty came queues no read, which the readers report as a sync code error.
        fp.reads.clear();
        if (!came.empty()) fp.reads.push_back(came);
        return printed([&] { reader(&port, addr, buf, printFlag); });
    }
};

TEST_F(ReadoutTest, RegisterAddressAndValueFromTheAnswer) {
    uint8_t buf[24] = {};
    // The frame is spelled out by hand: after 55 AA come address byte 10 and id DF, then four
    // bytes of register address and four of value. The last byte is the sum from the address byte
    // on: 10 + DF + F0 + 2A = 0x209, kept as 09.
    EXPECT_EQ(run(get_reg32, bytes({0x55, 0xAA, 0x10, 0xDF, 0xF0, 0, 0, 0, 0, 0, 0, 0x2A, 0x09}), buf),
              coloured("read(0xf0000000)=0x0000002a\n"));
    // Compared before any further run, because run clears the queued reads but not the recorded
    // colours.
    EXPECT_EQ(fp.colours, (std::vector<WORD>{0x0C, 0x08}));

    // The sum is 0x10 + 0xDF + 0x12 + 0x34 + 4 * 0xFF = 0x531, so the frame ends in 0x31. Raising
    // that byte by one below gives the 0x32 in the error line.
    const std::string allOnes = answer(0x10, 0xDF, bytes({0x00, 0x00, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(run(get_reg32, allOnes, buf), coloured("read(0x00001234)=0xffffffff\n"));

    // A checksum error still shows what came.
    std::string damaged = allOnes;
    damaged.back() = static_cast<char>(damaged.back() + 1);
    EXPECT_EQ(run(get_reg32, damaged, buf),
              std::string("Error: checksum (expected 0x31, got 0x32)\n") +
                  coloured("read(0x00001234)=0xffffffff\n"));
}

TEST_F(ReadoutTest, AFailedCheckShowsWhatTheBufferHeld) {
    // Element 0 is no part of the readout: the address comes from elements 1 to 4 and the value
    // from elements 5 to 8.
    uint8_t buf[24] = {0, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
    EXPECT_EQ(run(get_reg32, "", buf), "Error: sync code\n" + coloured("read(0xabcdef01)=0x23456789\n"));
}

TEST_F(ReadoutTest, FirmwareStateNibblesAndBytes) {
    // The high nibble of a mode byte is the current setting and the low nibble the load setting:
    // 0xA5 prints 10 and 5, 0x0F prints 0 and 15. The next two bytes are printed whole in hex.
    std::string param = bytes({0xA5, 0x0F, 0x0A, 0xFF});
    param.resize(117, '\x77');
    uint8_t buf[118] = {};
    EXPECT_EQ(run(get_fireware_state, answer(0x10, 0xBF, param), buf),
              coloured("sensor_work_mode     =10\n"
                       "sensor_work_mode_load=5\n"
                       "imaging_type         =0\n"
                       "imaging_type_load    =15\n"
                       "resistor_addr        =0x0a\n"
                       "addr_sensormark      =0xff\n"));
    // The 117th parameter byte lands in element 117, which shows that the whole parameter is
    // stored although the readout uses its first four bytes.
    EXPECT_EQ(buf[117], 0x77);
}

struct ShootCase {
    const char* what;
    // Seconds and line numbers travel as four bytes, microseconds as three, so a microsecond field
    // can reach 0xFFFFFF, well past 999999.
    uint32_t startLine, startSeconds, startMicros, stopLine, stopSeconds, stopMicros;
    const char* readout;
};

// The frequency in KHz is lines * 1000 / elapsed microseconds: 200 lines from 1.9 s to 2.1 s are
// 200 * 1000 / 200000 = 1. The line difference is taken modulo 2^32, so 0x10 - 0xFFFFFFF0 counts
// as 32 lines. Without a positive elapsed time the error line replaces the frequency; zero lines
// over a positive time print as 0.
const ShootCase kShootCases[] = {
    {"borrow across a second", 0, 1, 900000, 200, 2, 100000,
     "start line num: 0\nstart time    : 1s 900000us\nstop  line num: 200\nstop  time    : 2s 100000us\n"
     "line frequency: 1.000000 KHz\n"},
    {"1000 lines in 1 s", 0, 0, 0, 1000, 1, 0,
     "start line num: 0\nstart time    : 0s 000000us\nstop  line num: 1000\nstop  time    : 1s 000000us\n"
     "line frequency: 1.000000 KHz\n"},
    {"no line", 5, 0, 345, 5, 3, 0,
     "start line num: 5\nstart time    : 0s 000345us\nstop  line num: 5\nstop  time    : 3s 000000us\n"
     "line frequency: 0.000000 KHz\n"},
    {"equal times", 1, 7, 5, 9, 7, 5,
     "start line num: 1\nstart time    : 7s 000005us\nstop  line num: 9\nstop  time    : 7s 000005us\n"
     "Error: shoot_time is only available after shoot stop\n"},
    {"stop before start", 1, 7, 5, 9, 6, 999999,
     "start line num: 1\nstart time    : 7s 000005us\nstop  line num: 9\nstop  time    : 6s 999999us\n"
     "Error: shoot_time is only available after shoot stop\n"},
    // 7.2e9 us does not fit 32 bits.
    {"two hours", 0, 0, 0, 144000000, 7200, 0,
     "start line num: 0\nstart time    : 0s 000000us\nstop  line num: 144000000\nstop  time    : 7200s 000000us\n"
     "line frequency: 20.000000 KHz\n"},
    {"line number wraps", 0xFFFFFFF0, 0, 0, 0x10, 1, 0,
     "start line num: -16\nstart time    : 0s 000000us\nstop  line num: 16\nstop  time    : 1s 000000us\n"
     "line frequency: 0.032000 KHz\n"},
    {"stop line below start", 0x80000000, 0, 0, 0x7FFFFFFF, 1, 0,
     "start line num: -2147483648\nstart time    : 0s 000000us\nstop  line num: 2147483647\n"
     "stop  time    : 1s 000000us\nline frequency: 4294967.295000 KHz\n"},
    // The seconds print signed but count unsigned: one second apart.
    {"seconds past 2^31", 0, 0x7FFFFFFF, 0, 1000, 0x80000000, 0,
     "start line num: 0\nstart time    : 2147483647s 000000us\nstop  line num: 1000\n"
     "stop  time    : -2147483648s 000000us\nline frequency: 1.000000 KHz\n"},
    {"microseconds past a second", 0, 0, 0xFFFFFF, 10, 20, 0,
     "start line num: 0\nstart time    : 0s 16777215us\nstop  line num: 10\nstop  time    : 20s 000000us\n"
     "line frequency: 0.003103 KHz\n"},
};

class ShootTimeTest : public ReadoutTest, public testing::WithParamInterface<ShootCase> {};

TEST_P(ShootTimeTest, PrintsTheFieldsAndTheLineFrequency) {
    const ShootCase& c = GetParam();
    // The order and widths of the puts are the layout of the parameter: 4 + 4 + 3 bytes for the
    // start and the same for the stop, 22 in all.
    std::string param;
    put(param, c.startLine, 4);
    put(param, c.startSeconds, 4);
    put(param, c.startMicros, 3);
    put(param, c.stopLine, 4);
    put(param, c.stopSeconds, 4);
    put(param, c.stopMicros, 3);
    uint8_t buf[24] = {};
    EXPECT_EQ(run(get_shoot_time, answer(0x10, 0x33, param), buf), coloured(c.readout));
}

INSTANTIATE_TEST_SUITE_P(Acquisitions, ShootTimeTest, testing::ValuesIn(kShootCases),
                         [](const testing::TestParamInfo<ShootCase>& info) { return case_name(info.param.what); });

TEST_F(ReadoutTest, NoAcquisitionTimesInAZeroBuffer) {
    uint8_t buf[24] = {};
    // Start and stop are equal when everything is zero, so the sync error is followed by the
    // fields and then by the elapsed time error.
    EXPECT_EQ(run(get_shoot_time, "", buf),
              "Error: sync code\n" +
                  coloured("start line num: 0\nstart time    : 0s 000000us\nstop  line num: 0\n"
                           "stop  time    : 0s 000000us\nError: shoot_time is only available after shoot stop\n"));
}

TEST_F(ReadoutTest, ClockLinesPadTheNameAndTheValue) {
    std::string param;
    // The first and last clocks get values wider than the six columns of the value field, which
    // must print in full and not be cut. The others count up in thousands from 0, so a clock read
    // from the wrong offset shows as a wrong number.
    for (uint32_t k = 0; k < 26; ++k) put(param, k == 0 ? 1000000 : k == 25 ? 0xFFFFFF : k * 1000 - 1000, 3);
    uint8_t buf[88] = {};
    EXPECT_EQ(run(get_chip_clock_frequency, answer(0x10, 0xDD, param), buf),
              coloured("dt_clk         freq: 1000000 KHZ\r\n"
                       "clk_sample0    freq:      0 KHZ\r\n"
                       "clk_sample1    freq:   1000 KHZ\r\n"
                       "clk_sample2    freq:   2000 KHZ\r\n"
                       "clk_sample3    freq:   3000 KHZ\r\n"
                       "clk_pixel      freq:   4000 KHZ\r\n"
                       "clk_isp        freq:   5000 KHZ\r\n"
                       "clk_trans      freq:   6000 KHZ\r\n"
                       "clk_seq        freq:   7000 KHZ\r\n"
                       "clk_periph0    freq:   8000 KHZ\r\n"
                       "clk_periph1    freq:   9000 KHZ\r\n"
                       "clk_periph2    freq:  10000 KHZ\r\n"
                       "clk_periph3    freq:  11000 KHZ\r\n"
                       "cmos_lvds_clk  freq:  12000 KHZ\r\n"
                       "cmos_pixel_clk freq:  13000 KHZ\r\n"
                       "clk_cpu        freq:  14000 KHZ\r\n"
                       "clk_idelay_ref freq:  15000 KHZ\r\n"
                       "clk_dcm0_fx    freq:  16000 KHZ\r\n"
                       "clk_dcm1_fx    freq:  17000 KHZ\r\n"
                       "clk_dcm1_2x    freq:  18000 KHZ\r\n"
                       "clk_dcm2_fx    freq:  19000 KHZ\r\n"
                       "clk_dcm2_2x    freq:  20000 KHZ\r\n"
                       "clk_bypass0    freq:  21000 KHZ\r\n"
                       "clk_bypass1    freq:  22000 KHZ\r\n"
                       "clk_bypass2    freq:  23000 KHZ\r\n"
                       "clk_bypass3    freq: 16777215 KHZ\r\n"));
}

// With the display flag 0 a reader prints only the check's line; any other
// value is as 1.
TEST_F(ReadoutTest, DisplayFlag) {
    const struct {
        AnswerReader reader;
        uint8_t id;
        size_t paramLength;
    } readers[] = {{get_reg32, 0xDF, 8}, {get_fireware_state, 0xBF, 117}, {get_shoot_time, 0x33, 22},
                   {get_chip_clock_frequency, 0xDD, 78}};
    for (const auto& r : readers) {
        // The additional element is element 0, ahead of the parameter.
        std::vector<uint8_t> buf(r.paramLength + 1);
        // With all bytes equal, the shoot times have the same start and stop, so flag 0 must
        // silence that reader's elapsed time error too.
        const std::string good = answer(0x10, r.id, std::string(r.paramLength, '\x01'));
        fp.calls.clear();
        EXPECT_EQ(run(r.reader, good, buf.data(), 0), "") << int(r.id);
        EXPECT_EQ(run(r.reader, "", buf.data(), 0), "Error: sync code\n") << int(r.id);
        // A silent reader must not touch the console colour either. The calls were cleared above,
        // so the count covers just the two runs with flag 0.
        EXPECT_EQ(fp.count("GetStdHandle") + fp.count("SetConsoleTextAttribute"), 0) << int(r.id);
        EXPECT_EQ(run(r.reader, good, buf.data(), 0x80), run(r.reader, good, buf.data(), 1)) << int(r.id);
    }
}

// The first byte of a group becomes the lowest byte of the word: 01 02 03 04 prints as 04030201. A
// short last group is filled with zeros at the high end, and empty input prints no line.
TEST(Dispstr, FourBytesALineAsALittleEndianWord) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {bytes({1, 2, 3, 4, 5}), "04030201\n00000005\n"},
        {bytes({1, 2, 3}), "00030201\n"},
        {bytes({0xAB, 0xCD}), "0000cdab\n"},
        {bytes({0, 0, 0, 0, 0xFF, 0, 0x10, 0}), "00000000\n001000ff\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(printed([&] { dispstr(c.in); }), c.out);
}

}  // namespace
