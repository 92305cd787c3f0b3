/*
 * Checks the frames that the request commands put on the wire, how a short write is reported, and
 * that the command table is consistent. A frame is 0x55 0xAA, address, id, parameters and a
 * one-byte checksum. The command tests send through a port opened on the fake platform and compare
 * what it recorded, while the others call the frame builder, the checksum and the table lookup
 * directly.
 */
#include "uart_frames.h"

#include <set>

#include "test_support.h"

namespace {

class FramesTest : public FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // In order: baud rate, parity, data bits, stop bits and sync flag, as literals instead of
        // kDeviceLine. The platform must be reset first, since the port is opened on it.
        ASSERT_TRUE(port.open("COM3", 500000, 2, 8, 2, 1));
    }
    VySerialPort port;
};

TEST_F(FramesTest, ActionCommandsSendTheirIdTwice) {
    struct Case {
        bool (*command)(VySerialPort*, uint8_t);
        uint8_t addr;
        std::string frame;
        const char* line;
    };
    // The checksum keeps the low eight bits: 0xF0 + 0x1A + 0x1A = 0x124 is sent as 0x24.
    const Case cases[] = {
        {capture_begin, 0x00, bytes({0x55, 0xAA, 0x00, 0x14, 0x14, 0x28}), "capture_begin done\n"},
        {capture_begin, 0x10, bytes({0x55, 0xAA, 0x10, 0x14, 0x14, 0x38}), "capture_begin done\n"},
        {capture_halt, 0x00, bytes({0x55, 0xAA, 0x00, 0x15, 0x15, 0x2A}), "capture_halt done\n"},
        {head_supply_up, 0x00, bytes({0x55, 0xAA, 0x00, 0x19, 0x19, 0x32}), "head_supply_up done\n"},
        {head_supply_down, 0x00, bytes({0x55, 0xAA, 0x00, 0x1A, 0x1A, 0x34}), "head_supply_down done\n"},
        {head_supply_down, 0xF0, bytes({0x55, 0xAA, 0xF0, 0x1A, 0x1A, 0x24}), "head_supply_down done\n"},
        {head_supply_down, 0xFF, bytes({0x55, 0xAA, 0xFF, 0x1A, 0x1A, 0x33}), "head_supply_down done\n"},
    };
    for (const Case& c : cases) {
        // The port stays open across the cases and the fake appends to what was written, so each
        // case starts from an empty record.
        fp.written.clear();
        bool ok = false;
        EXPECT_EQ(printed([&] { ok = c.command(&port, c.addr); }), c.line);
        EXPECT_TRUE(ok);
        EXPECT_EQ(fp.written, c.frame) << c.line;
    }
}

TEST_F(FramesTest, BufferParamStartsAtElementOneAndKeepsZeroBytes) {
    // The 0xEE at either end must not appear in the frame. The checksum is 0x29 + 0x12 + 0x34 +
    // 0x56 + 0x78 = 0x13D, cut to 0x3D.
    uint8_t buf[6] = {0xEE, 0x12, 0x34, 0x56, 0x78, 0xEE};
    EXPECT_EQ(build_frame(0x00, 0x29, buf + 1, 4), bytes({0x55, 0xAA, 0x00, 0x29, 0x12, 0x34, 0x56, 0x78, 0x3D}));

    const uint8_t zeros[3] = {0, 0, 0};
    // The length alone decides how much is sent, so both zeros stay; 0x44 + 0xBC = 0x100 makes the
    // checksum zero too.
    EXPECT_EQ(build_frame(0x44, 0xBC, zeros, 2), bytes({0x55, 0xAA, 0x44, 0xBC, 0x00, 0x00, 0x00}));
}

TEST_F(FramesTest, ChecksumSumsAddressIdAndParamOnly) {
    EXPECT_EQ(frame_checksum(bytes({0x55, 0xAA, 0x10, 0x58, 0xFF, 0xFF, 0x00})), 0x66);
    // The first two bytes are skipped whatever they hold: 0xFF 0xFF adds nothing to 0x14 + 0x14.
    EXPECT_EQ(frame_checksum(bytes({0xFF, 0xFF, 0x00, 0x14, 0x14, 0x00})), 0x28);
}

TEST_F(FramesTest, ShortOrFailedWriteIsReportedBeforeTheDoneLine) {
    struct Case {
        fake::WriteResult write;
        const char* output;
    };
    const Case cases[] = {
        {{false, 0}, "Uart Send Fail!!!\nstr len : 6, send byte:0\ncapture_halt done\n"},
        {{true, 0}, "Uart Send Fail!!!\nstr len : 6, send byte:0\ncapture_halt done\n"},
        {{true, 5}, "Uart Send Fail!!!\nstr len : 6, send byte:5\ncapture_halt done\n"},
    };
    for (const Case& c : cases) {
        fp.writes.push_back(c.write);
        bool ok = true;
        EXPECT_EQ(printed([&] { ok = capture_halt(&port, 0); }), c.output);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(fp.count("WriteFile"), 3);  // no retry
}

TEST(RequestTable, OneRowPerIdCode) {
    std::set<uint8_t> ids;
    for (size_t i = 0; i < kRequestCommandCount; ++i) {
        const RequestCommand& row = kRequestCommands[i];
        EXPECT_TRUE(ids.insert(row.id).second) << int(row.id);
        // Comparing addresses shows that the lookup returns this very row, not an earlier one with
        // the same id.
        EXPECT_EQ(find_request(row.id), &row);
        EXPECT_LE(row.paramLength + kFrameOverhead, kMaxFrameLength) << row.name;
        if (row.source == ParamSource::IdEcho) {
            EXPECT_EQ(row.paramLength, 1) << row.name;
        }
    }
    // Adding or removing a row means changing this number; id 0x00 has to stay unused for the
    // lookup below.
    EXPECT_EQ(kRequestCommandCount, 37u);
    EXPECT_EQ(find_request(0x00), nullptr);
}

}  // namespace
