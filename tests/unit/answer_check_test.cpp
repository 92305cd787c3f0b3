/*
 * Feeds frames made with build_frame to parse_frame and to the readers, and checks the error line
 * printed, the bool returned and the bytes left in the caller's buffer. For the readers a frame is
 * queued in fp.reads and comes back through the fake port's ReadFile; the ParseFrameTest cases
 * hand the string to parse_frame without a port. Where the buffer is compared it starts out filled
 * with kUntouched, so a write outside the param's elements shows. Other tests pin the table of
 * answers, the colours set by the display flag and the read time-outs.
 */
#include "answers.h"

#include "test_support.h"

namespace {

std::string answer(uint8_t addr, uint8_t id, const std::string& param) {
    // Passing data and size, not a C string, keeps zero bytes inside the param.
    return build_frame(addr, id, reinterpret_cast<const uint8_t*>(param.data()), param.size());
}

// A param of n bytes counting up from 1.
std::string counting(size_t n) {
    std::string param;
    // The cast wraps past 255, so byte 256 is 0 and byte 257 is 1 again; the longest param here,
    // 1006 bytes for 0xE4, depends on that.
    for (size_t k = 1; k <= n; ++k) param += static_cast<char>(k);
    return param;
}

constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kSlack = 8;  // elements behind the answer that must stay untouched

// Rows are compared by position, so reordering the table fails here even if its contents stay the
// same.
TEST(AnswerTable, HoldsTheElevenAnswersAndWhatAsksForThem) {
    struct Row {
        uint8_t id;
        uint16_t length;
        const char* inquiry;  // the request's name, or null
        Readout readout;
    };
    const Row rows[] = {
        {0x33, 27, "capture_span_poll", show_shoot_time},  {0x56, 98, "periph_bus_poll", nullptr},
        {0x57, 235, "lane_tune_poll", nullptr},            {0x58, 21, "probe_poll", nullptr},
        {0x59, 26, nullptr, nullptr},                      {0x73, 27, "run_config_poll", nullptr},
        {0xBF, 122, "fireware_state_inquiry", show_fireware_state}, {0xDB, 395, "store_guard_poll", nullptr},
        {0xDD, 83, "die_rate_poll", show_chip_clock_frequency},     {0xDF, 13, "word_peek", show_reg32},
        {0xE4, 1011, "download_setting", nullptr},
    };
    // Fatal on purpose: the loop indexes rows with the table's count and would run past its end if
    // the table had grown.
    ASSERT_EQ(kAnswerCount, std::size(rows));
    for (size_t i = 0; i < kAnswerCount; ++i) {
        const AnswerFrame& row = expected_frame_len[i];
        EXPECT_EQ(row.id, rows[i].id);
        EXPECT_EQ(row.length, rows[i].length) << int(row.id);
        EXPECT_EQ(row.readout, rows[i].readout) << int(row.id);
        if (rows[i].inquiry == nullptr) {
            EXPECT_EQ(row.inquiry, kNoInquiry);
            continue;
        }
        // Goes from the row's inquiry id to the request and back by inquiry_index, so the two
        // tables cannot drift apart unnoticed.
        const RequestCommand* request = find_request(row.inquiry);
        ASSERT_NE(request, nullptr) << int(row.id);
        EXPECT_STREQ(request->name, rows[i].inquiry);
        EXPECT_EQ(inquiry_index(row.inquiry), i);
    }
    // A miss is reported as kAnswerCount, one past the last row, so a caller has to compare before
    // indexing.
    EXPECT_EQ(inquiry_index(kNoInquiry), kAnswerCount);
    EXPECT_EQ(inquiry_index(0x14), kAnswerCount);  // an action has no answer
}

// What came for get_test (answer 0x58, 21 bytes) asked with address byte
// `addr` (0x10 in most rows).
struct CheckCase {
    const char* what;
    std::vector<std::string> reads;  // one per read the port would make
    uint8_t addr;
    const char* line;  // what the check prints
    bool copied;       // whether buf[1..16] holds the param afterwards
};

// These constants and kCheckCases build on one another; objects in one source file are initialised
// in the order they are defined, so keep this order.
const std::string kTestParam = counting(16);
const std::string kGood = answer(0x10, 0x58, kTestParam);
// Takes the frame by value, so kGood itself stays intact. The frame must not be empty, as back()
// needs a last byte.
std::string withChecksum(std::string frame, uint8_t checksum) {
    frame.back() = static_cast<char>(checksum);
    return frame;
}
// The test answer to address byte `addr` with its last byte replaced: its
// own checksum is addr + 0xE0 (0x05 at 0x25).
std::string checksummed(uint8_t addr, uint8_t checksum) {
    return withChecksum(answer(addr, 0x58, kTestParam), checksum);
}

// Cases with two faults pin the order of the checks: sync code, address, id, length, checksum. For
// example, a 0x33 answer with three extra bytes reports the id, not the length. The param is
// copied only once the length fits, so a wrong checksum is the one failure that still changes buf.
// For kGood the checksum is 0x10 + 0x58 + 0x88 (the sum of 1 to 16) = 0xF0.
const CheckCase kCheckCases[] = {
    {"nothing came", {}, 0x10, "Error: sync code\n", false},
    {"one byte", {"\x55"}, 0x10, "Error: sync code\n", false},
    {"a stray byte before", {std::string(1, '\0') + kGood}, 0x10, "Error: sync code\n", false},
    {"the sync code alone", {kGood.substr(0, 2)}, 0x10, "Error: addr code\n", false},
    {"cut after the address", {kGood.substr(0, 3)}, 0x10, "Error: id code\n", false},
    // A byte that is not there matches no address, 0 included; one that is there does.
    {"the sync code alone to address 0", {kGood.substr(0, 2)}, 0x00, "Error: addr code\n", false},
    {"cut after address 0", {answer(0x00, 0x58, kTestParam).substr(0, 3)}, 0x00, "Error: id code\n", false},
    {"split by a pause", {kGood.substr(0, 10), kGood.substr(10)}, 0x10,
     "Error: param len different from expected\n", false},
    {"an extra byte after", {kGood + '\x55'}, 0x10, "Error: param len different from expected\n", false},
    {"two answers in one read", {kGood + kGood}, 0x10, "Error: param len different from expected\n", false},
    {"address 0 to address 0x10", {answer(0x00, 0x58, kTestParam)}, 0x10, "Error: addr code\n", false},
    {"address 0x10 to address 0", {kGood}, 0x00, "Error: addr code\n", false},
    {"another inquiry's answer", {answer(0x10, 0x56, counting(93))}, 0x10, "Error: id code\n", false},
    {"wrong id and length", {answer(0x10, 0x33, counting(22)) + "xyz"}, 0x10, "Error: id code\n", false},
    {"bad sync and length", {"\x55\xAB" + kGood.substr(2, 5)}, 0x10, "Error: sync code\n", false},
    {"wrong checksum", {withChecksum(kGood, 0xF1)}, 0x10, "Error: checksum (expected 0xf0, got 0xf1)\n", true},
    // Two hex digits each, also below 0x10.
    {"both checksums below 0x10", {checksummed(0x25, 0x0F)}, 0x25, "Error: checksum (expected 0x05, got 0x0f)\n", true},
    {"expected below 0x10", {checksummed(0x25, 0xA0)}, 0x25, "Error: checksum (expected 0x05, got 0xa0)\n", true},
    {"got 0, below 0x10", {checksummed(0x10, 0x00)}, 0x10, "Error: checksum (expected 0xf0, got 0x00)\n", true},
    {"a good answer", {kGood}, 0x10, "", true},
};

// OpenPortTest takes no parameter itself, so the interface is mixed in here to make GetParam
// available.
class CheckTest : public OpenPortTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, PrintsTheFirstFailedCheckAndLeavesBufAsItSays) {
    const CheckCase& c = GetParam();
    fp.reads.assign(c.reads.begin(), c.reads.end());
    // 17 is element 0, which the reader leaves alone, plus the 16 param bytes; the slack behind
    // them catches an overrun.
    std::vector<uint8_t> buf(17 + kSlack, kUntouched);
    bool ok = true;
    EXPECT_EQ(printed([&] { ok = get_test(&port, c.addr, buf.data(), 0); }), c.line);
    // Ties the result to the output: a reader returns true exactly when it printed no error.
    EXPECT_EQ(ok, *c.line == '\0');
    // In the case split by a pause the second piece is still queued, so a reader that looped to
    // collect it would be caught here.
    EXPECT_EQ(fp.count("ReadFile"), 1);  // one read, whatever came
    std::vector<uint8_t> expected(buf.size(), kUntouched);
    if (c.copied) std::copy(kTestParam.begin(), kTestParam.end(), expected.begin() + 1);
    EXPECT_EQ(buf, expected);
}

// GoogleTest needs a distinct name for each case, so two rows must not share the same text in
// `what`.
INSTANTIATE_TEST_SUITE_P(WhatCame, CheckTest, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) { return case_name(info.param.what); });

using ParseFrameTest = FakePlatformTest;

TEST_F(ParseFrameTest, OnlyTheLowEightBitsOfTheSumCount) {
    // The sum is 0x20 + 0x58 + 16 * 0xFF = 0x1068, which overflows a byte and leaves 0x68.
    const std::string frame = answer(0x20, 0x58, std::string(16, '\xFF'));
    EXPECT_EQ(static_cast<uint8_t>(frame.back()), 0x68);  // 0x1068
    uint8_t buf[17] = {};
    EXPECT_EQ(printed([&] { EXPECT_TRUE(parse_frame(frame, 0x20, 0x58, buf)); }), "");
    EXPECT_EQ(printed([&] { EXPECT_FALSE(parse_frame(withChecksum(frame, 0x69), 0x20, 0x58, buf)); }),
              "Error: checksum (expected 0x68, got 0x69)\n");
}

// The id is looked up before the frame is examined: a good frame and an empty one both give the
// unexpected id line, and no sync code error.
TEST_F(ParseFrameTest, AnIdWithNoAnswerLooksAtNothing) {
    std::vector<uint8_t> buf(40, kUntouched);
    bool ok = true;
    EXPECT_EQ(printed([&] { ok = parse_frame(kGood, 0x10, 0x34, buf.data()); }),
              "Error!!! Get unexpected id code 0x34\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(buf, std::vector<uint8_t>(40, kUntouched));
    EXPECT_EQ(printed([&] { parse_frame("", 0, 0x00, buf.data()); }), "Error!!! Get unexpected id code 0x00\n");
}

TEST_F(ParseFrameTest, TheAnswerNoReaderTakesStillPasses) {
    // The 0x59 answer is 26 bytes long, 5 of them overhead, which leaves 21 param bytes behind
    // element 0.
    std::vector<uint8_t> buf(22 + kSlack, kUntouched);
    const std::string param = counting(21);
    EXPECT_EQ(printed([&] { EXPECT_TRUE(parse_frame(answer(0x00, 0x59, param), 0x00, 0x59, buf.data())); }), "");
    std::vector<uint8_t> expected(buf.size(), kUntouched);
    std::copy(param.begin(), param.end(), expected.begin() + 1);
    EXPECT_EQ(buf, expected);
}

// Every reader takes the answer of its own row, writes exactly its param
// and refuses every other answer by its id code: each named reader takes
// the answer the table pairs with its inquiry.
TEST_F(OpenPortTest, EachReaderTakesItsOwnAnswer) {
    // 0xDF stands here twice: get_reg32 and the reader instantiated from the template have to
    // accept the same answer.
    const struct {
        uint8_t answer;
        AnswerReader reader;
    } readers[] = {
        {0x33, get_shoot_time}, {0x56, get_spi},           {0x57, get_training_result}, {0x58, get_test},
        {0x73, get_work_parameter}, {0xBF, get_fireware_state}, {0xDB, get_memory_ecc},
        {0xDD, get_chip_clock_frequency}, {0xDF, get_reg32}, {0xE4, get_download_setting},
        {0xDF, read_answer<0xDE>},  // the reader a program takes from the table
    };
    for (const auto& named : readers) {
        const AnswerFrame& mine = expected_frame_len[answer_index(named.answer)];
        const AnswerReader reader = named.reader;
        const size_t paramLength = mine.length - kFrameOverhead;
        const std::string param = counting(paramLength);
        // Sized from the table row, so a reader that copies more than its own param runs into the
        // slack.
        std::vector<uint8_t> buf(paramLength + 1 + kSlack, kUntouched);
        // Each reader call has to use up its queued answer, otherwise the next call would be given
        // the leftover.
        fp.reads.push_back(answer(0x10, mine.id, param));
        // Starts as the opposite of the expected result, so the reader itself has to set it.
        bool ok = false;
        EXPECT_EQ(printed([&] { ok = reader(&port, 0x10, buf.data(), 0); }), "") << int(mine.id);
        EXPECT_TRUE(ok) << int(mine.id);
        std::vector<uint8_t> expected(buf.size(), kUntouched);
        std::copy(param.begin(), param.end(), expected.begin() + 1);
        EXPECT_EQ(buf, expected) << int(mine.id);

        // Every answer of a different id is sent well formed and at its own length, so the id code
        // is the only thing wrong with it.
        for (const AnswerFrame& other : expected_frame_len) {
            if (other.id == mine.id) continue;
            fp.reads.push_back(answer(0x10, other.id, counting(other.length - kFrameOverhead)));
            EXPECT_EQ(printed([&] { ok = reader(&port, 0x10, buf.data(), 0); }), "Error: id code\n");
            EXPECT_FALSE(ok);
        }
    }
}

// Any nonzero flag counts, not just 1, as the 0x80 row shows. With no read scripted nothing
// arrives, which gives the sync code error each time.
TEST_F(OpenPortTest, DisplayFlagSetsTheTwoColoursAfterTheCheckLine) {
    struct Case {
        uint8_t printFlag;
        const char* out;
        std::vector<WORD> colours;
    };
    const Case cases[] = {
        {0, "Error: sync code\n", {}},
        {1, "Error: sync code\n<colour 0C><colour 08>", {0x0C, 0x08}},
        {0x80, "Error: sync code\n<colour 0C><colour 08>", {0x0C, 0x08}},
    };
    for (const Case& c : cases) {
        // All cases share one fake, so the records of the previous case must go before anything is
        // counted.
        fp.colours.clear();
        fp.calls.clear();
        uint8_t buf[17] = {};
        EXPECT_EQ(printed([&] { get_test(&port, 0x10, buf, c.printFlag); }), c.out);
        EXPECT_EQ(fp.colours, c.colours);
        EXPECT_EQ(fp.count("GetStdHandle"), static_cast<int>(c.colours.size()));
    }
}

// With nothing on the line the one read lasts the whole total time-out:
// 5000 ms and 500 ms for each of the 1024 bytes it asks for, 517 s.
TEST_F(OpenPortTest, NoAnswerWaitsOutTheTotalTimeOut) {
    uint8_t buf[24] = {};
    EXPECT_EQ(printed([&] { EXPECT_FALSE(get_work_parameter(&port, 0x00, buf, 1)); }),
              "Error: sync code\n<colour 0C><colour 08>");
    // Fatal because the next check uses readSizes[0], which must exist.
    ASSERT_EQ(fp.readSizes, std::vector<DWORD>{1024});
    // 5000 + 500 * 1024 = 517000 ms.
    EXPECT_EQ(fp.timeouts.ReadTotalTimeoutConstant + fp.timeouts.ReadTotalTimeoutMultiplier * fp.readSizes[0],
              517000u);
    EXPECT_EQ(fp.timeouts.ReadIntervalTimeout, 1000u);
}

}  // namespace
