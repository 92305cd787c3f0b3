/*
 * Drives a simulated board with request frames and checks the replies with the same answer check
 * the kit uses, so both sides are held to one frame format. Helpers build a request from the
 * command table, unwrap the reply's single part and run it through parse_frame, giving back the
 * verdict, the printed line and the param. The fixture tests cover normal answers, registers,
 * acquisition times and image upload against a clock the test sets by hand. The fault tests build
 * a fresh board with one fault and expect the check to fail with that fault's own message.
 */
#include "board.h"

#include <gtest/gtest.h>

#include <set>

#include "uart_frames.h"

namespace {

std::string frame(uint8_t addr, uint8_t id, const std::string& param) {
    return build_frame(addr, id, reinterpret_cast<const uint8_t*>(param.data()), param.size());
}

// The request of a row, with a param of its length (counting bytes where it carries data).
std::string request(uint8_t addr, uint8_t id) {
    // The lookup is dereferenced unchecked, so the id must be one the request table holds. An
    // IdEcho request carries its own id as its one param byte, as in 55 aa 00 14 14 28.
    const RequestCommand& row = *find_request(id);
    if (row.source == ParamSource::IdEcho) return frame(addr, id, std::string(1, static_cast<char>(id)));
    return frame(addr, id, fixed_block(row.paramLength));
}

// High byte first; the cast keeps the low eight bits of each shift, so bits above the requested
// width are dropped. For example, be(500000, 3) gives 07 A1 20.
std::string be(uint32_t value, int bytes) {
    std::string s;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) s += static_cast<char>(value >> shift);
    return s;
}

std::string word_peek(uint8_t addr, uint32_t address) { return frame(addr, 0xDE, be(address, 4)); }
std::string word_poke(uint32_t address, uint32_t value) { return frame(0x10, 0xBB, be(address, 4) + be(value, 4)); }

// What the kit's answer check says of what came: its line, and the param.
struct Checked {
    bool ok;
    std::string line;
    std::string param;
};
// The id must belong to an answer, since it picks the table row that gives the param length. A
// failed check still returns a param, so look at ok before trusting it.
Checked check(const std::string& came, uint8_t addr, uint8_t id) {
    std::vector<uint8_t> buf(kMaxFrameLength, 0);
    Checked checked{};
    testing::internal::CaptureStdout();
    checked.ok = parse_frame(came, addr, id, buf.data());
    // parse_frame's message may still sit in the C buffer; without the flush it could miss the
    // capture and turn up later.
    fflush(stdout);
    checked.line = testing::internal::GetCapturedStdout();
    const size_t length = expected_frame_len[answer_index(id)].length;
    // The param starts at buf[1], and its length is the whole frame's less the framing bytes.
    checked.param.assign(buf.begin() + 1, buf.begin() + 1 + (length - kFrameOverhead));
    return checked;
}

// The answer a reply holds when it goes out whole in one part.
std::string only_part(const Reply& reply) {
    // EXPECT does not stop the test, so the empty case still has to be handled before parts[0] is
    // read.
    EXPECT_EQ(reply.parts.size(), 1u);
    return reply.parts.empty() ? "" : reply.parts[0];
}

class BoardTest : public testing::Test {
protected:
    // Microseconds. The board's clock reads this member at the time of the call, so a test moves
    // time by assigning it. GoogleTest builds a new fixture for each test, so time, registers and
    // upload state start afresh.
    int64_t now = 0;
    Board board{[this] { return now; }};
};

TEST_F(BoardTest, EveryInquiryIsAnsweredToItsAddressByte) {
    for (const AnswerFrame& row : expected_frame_len) {
        if (row.inquiry == kNoInquiry) continue;
        for (uint8_t addr : {0x00, 0x10, 0xFF}) {
            const Checked checked = check(only_part(board.receive(request(addr, row.inquiry))), addr, row.id);
            EXPECT_TRUE(checked.ok) << int(row.inquiry) << " " << int(addr) << ": " << checked.line;
        }
    }
}

TEST_F(BoardTest, OtherRequestsHaveNoAnswer) {
    for (const RequestCommand& row : kRequestCommands) {
        // The start frame is answered with what the upload brought (below).
        if (inquiry_index(row.id) < kAnswerCount || row.id == 0xBA) continue;
        EXPECT_TRUE(board.receive(request(0x10, row.id)).parts.empty()) << row.name;
    }
}

TEST_F(BoardTest, ImageUploadFramesReachTheUploadAndOnlyThey) {
    std::string chunk = upload_frame(0x10, 0xF0000000, 4);
    put_upload_word(chunk, 0, 0x12345678);
    const Reply upload = board.receive(chunk);
    EXPECT_TRUE(upload.parts.empty());
    EXPECT_TRUE(upload.problems.empty());
    EXPECT_TRUE(board.receive(request(0x10, 0x14)).problems.empty());  // capture_begin: not the upload's
    const Reply started = board.receive(frame(0x10, 0xBA, be(0xF0000000, 4)));
    // The NUL is part of the answer; it is appended to a std::string because one inside a literal
    // would be lost in the conversion.
    EXPECT_EQ(only_part(started), std::string("image of 4 bytes started at 0xf0000000\n") + '\0');
}

TEST_F(BoardTest, FixedBlocksCountFromOne) {
    const Checked test = check(only_part(board.receive(request(0, 0x53))), 0, 0x58);
    EXPECT_EQ(test.param, fixed_block(16));
    EXPECT_EQ(static_cast<uint8_t>(test.param[15]), 16);
    const Checked download = check(only_part(board.receive(request(0, 0xE3))), 0, 0xE4);
    EXPECT_EQ(static_cast<uint8_t>(download.param[255]), 0x00);  // byte 256 wraps
    // Byte i holds i + 1 modulo 256, so byte 1005 holds 1006 - 768 = 238.
    EXPECT_EQ(static_cast<uint8_t>(download.param[1005]), 1006 % 256);
}

TEST_F(BoardTest, WordPeekReadsBackWhatWordPokeWrote) {
    EXPECT_EQ(check(only_part(board.receive(word_peek(0x10, 0x1234))), 0x10, 0xDF).param,
              be(0x1234, 4) + be(kUnwrittenRegister, 4));

    EXPECT_TRUE(board.receive(word_poke(0x1234, 0xCAFE0001)).parts.empty());
    EXPECT_TRUE(board.receive(word_poke(0xF0000000, 0x2A)).parts.empty());
    EXPECT_TRUE(board.receive(word_poke(0x1234, 0xCAFE0002)).parts.empty());  // the last write holds
    // The pokes went to address byte 0x10 and these reads use 0x00: the registers do not depend on
    // it. 0x1235 shows that a poke leaves the next address alone, so addresses count words here,
    // not overlapping bytes.
    const struct {
        uint32_t address, value;
    } reads[] = {{0x1234, 0xCAFE0002}, {0xF0000000, 0x2A}, {0x1235, kUnwrittenRegister}};
    for (const auto& r : reads)
        EXPECT_EQ(check(only_part(board.receive(word_peek(0x00, r.address))), 0x00, 0xDF).param,
                  be(r.address, 4) + be(r.value, 4));
}

// Both marks are laid out as line (4 bytes), seconds (4) and microseconds (3), 22 bytes in all.
// Three bytes are enough for microseconds, which stay below 1000000.
std::string shoot_param(const ShootMark& start, const ShootMark& stop) {
    return be(start.line, 4) + be(start.seconds, 4) + be(start.micros, 3) + be(stop.line, 4) +
           be(stop.seconds, 4) + be(stop.micros, 3);
}

TEST_F(BoardTest, AcquisitionTimesAreFixedUntilCaptureBeginThenTheTimesTheyCame) {
    const auto shoot = [&] { return check(only_part(board.receive(request(0, 0x31))), 0, 0x33).param; };
    EXPECT_EQ(shoot(), shoot_param(kFirstStart, kFirstStop));

    now = 2500000;  // 2.5 s: 50000 lines at 20000 a second
    EXPECT_TRUE(board.receive(request(0, 0x14)).parts.empty());
    EXPECT_EQ(shoot(), shoot_param({50000, 2, 500000}, {50000, 2, 500000}));  // no stop yet

    now = 4250000;
    EXPECT_TRUE(board.receive(request(0, 0x15)).parts.empty());
    EXPECT_EQ(shoot(), shoot_param({50000, 2, 500000}, {85000, 4, 250000}));

    now = 9000000;
    board.receive(request(0, 0x15));  // a second halt moves the stop
    EXPECT_EQ(shoot(), shoot_param({50000, 2, 500000}, {180000, 9, 0}));
}

TEST_F(BoardTest, ClockFrequenciesAsTwentySixValues) {
    std::string expected;
    for (uint32_t frequency : kClockFrequencies) expected += be(frequency, 3);
    EXPECT_EQ(check(only_part(board.receive(request(0x10, 0xDC))), 0x10, 0xDD).param, expected);
}

// Each fault makes the kit's answer check fail in its own way; the read
// holds what the first part of the reply brings.
TEST(BoardFaults, EachFailsTheAnswerCheckItsWay) {
    const struct {
        const char* fault;
        size_t parts;
        const char* line;
    } cases[] = {
        {"no-answer", 0, "Error: sync code\n"},
        {"stray-byte", 1, "Error: sync code\n"},
        {"split", 2, "Error: param len different from expected\n"},
        {"extra-byte", 1, "Error: param len different from expected\n"},
        {"two-answers", 1, "Error: param len different from expected\n"},
        {"wrong-addr", 1, "Error: addr code\n"},
        {"wrong-id", 1, "Error: id code\n"},
        {"bad-checksum", 1, "Error: checksum (expected 0xf0, got 0xf1)\n"},
    };
    // A fault added to the table without a row here fails at this line.
    ASSERT_EQ(std::size(cases), kFaultCount);
    // The sound answer to compare with. Its checksum is the 0xf0 of the last row: 0x10 + 0x58 + (1
    // + 2 + ... + 16 = 0x88) = 0xf0.
    const std::string good = only_part(Board([] { return 0; }).receive(request(0x10, 0x53)));
    for (const auto& c : cases) {
        const Fault* fault = find_fault(c.fault);
        ASSERT_NE(fault, nullptr) << c.fault;
        const Reply reply = Board([] { return 0; }, fault).receive(request(0x10, 0x53));
        ASSERT_EQ(reply.parts.size(), c.parts) << c.fault;
        // A reply with no parts is checked as an empty string, which fails at the sync code just
        // as a stray leading byte does.
        const Checked checked = check(c.parts ? reply.parts[0] : "", 0x10, 0x58);
        EXPECT_FALSE(checked.ok) << c.fault;
        EXPECT_EQ(checked.line, c.line) << c.fault;
        if (c.parts == 2) {
            // The split loses nothing: the two parts joined are the sound answer, though the first
            // alone is too short.
            EXPECT_EQ(reply.parts[0] + reply.parts[1], good);
        }
    }
    EXPECT_EQ(find_fault("none"), nullptr);
}

TEST(BoardFaults, WrongIdSendsAnotherWholeAnswer) {
    const Fault* fault = find_fault("wrong-id");
    for (const AnswerFrame& row : expected_frame_len) {
        if (row.inquiry == kNoInquiry) continue;
        const std::string sent = only_part(Board([] { return 0; }, fault).receive(request(0x10, row.inquiry)));
        // The id follows the two sync bytes and the address byte. Checking the frame against the
        // id it carries shows that its length and checksum fit that other answer, so the id is all
        // that gives the fault away.
        const uint8_t id = static_cast<uint8_t>(sent[3]);
        EXPECT_NE(id, row.id);
        EXPECT_TRUE(check(sent, 0x10, id).ok) << int(row.id);
    }
}

TEST(BoardHelp, NamesEveryInquiryAndFault) {
    const std::string help = Board::describe();
    for (const AnswerFrame& row : expected_frame_len) {
        if (row.inquiry != kNoInquiry) {
            EXPECT_NE(help.find(find_request(row.inquiry)->name), std::string::npos) << int(row.inquiry);
        }
    }
    std::set<std::string> names;
    // insert reports false for a name already present; faults are looked up by name, so a
    // duplicate could not be told apart.
    for (size_t i = 0; i < kFaultCount; ++i) EXPECT_TRUE(names.insert(kFaults[i].name).second);
}

}  // namespace
