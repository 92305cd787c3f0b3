/*
 * Checks the bytes that the request commands write to the port, the lines they print and the table
 * of requests. A command is called on the fake port, whose written bytes are compared with a frame
 * of 55 AA, address byte, id code, data and checksum. The checksum is the sum of the bytes from
 * the address on, modulo 256. Data commands take their block from element 1 of the caller's
 * buffer; action commands carry their own id code as the one data byte. Queued write results stand
 * in for short and failed writes.
 */
#include "requests.h"

#include <set>
#include <vector>

#include "image_upload.h"  // boot_exec, the start command
#include "test_support.h"

namespace {

using FramesTest = OpenPortTest;

TEST_F(FramesTest, ActionCommandsSendTheirIdTwice) {
    struct Case {
        bool (*command)(VySerialPort*, uint8_t);
        uint8_t addr;
        std::string frame;
        const char* line;
    };
    // The two leading bytes are left out of the sum: 14 + 14 = 28 for address 00, and F0 + 1A + 1A
    // = 0x124 is sent as 24. The high addresses are there to make the sum pass one byte.
    const Case cases[] = {
        {capture_begin, 0x00, bytes({0x55, 0xAA, 0x00, 0x14, 0x14, 0x28}), "capture_begin done\n"},
        {capture_begin, 0x10, bytes({0x55, 0xAA, 0x10, 0x14, 0x14, 0x38}), "capture_begin done\n"},
        {capture_halt, 0x00, bytes({0x55, 0xAA, 0x00, 0x15, 0x15, 0x2A}), "capture_halt done\n"},
        {head_supply_up, 0x00, bytes({0x55, 0xAA, 0x00, 0x19, 0x19, 0x32}), "head_supply_up done\n"},
        {head_supply_down, 0x00, bytes({0x55, 0xAA, 0x00, 0x1A, 0x1A, 0x34}), "head_supply_down done\n"},
        {head_supply_down, 0xF0, bytes({0x55, 0xAA, 0xF0, 0x1A, 0x1A, 0x24}), "head_supply_down done\n"},
        {head_supply_down, 0xFF, bytes({0x55, 0xAA, 0xFF, 0x1A, 0x1A, 0x33}), "head_supply_down done\n"},
        // An inquiry without data, which no program sends: its sum wraps to 0.
        {fireware_state_inquiry, 0x84, bytes({0x55, 0xAA, 0x84, 0xBE, 0xBE, 0x00}), "fireware_state_inquiry done\n"},
    };
    for (const Case& c : cases) {
        // The fake port appends each write, so the frames of earlier cases have to go first.
        fp.written.clear();
        bool ok = false;
        EXPECT_EQ(printed([&] { ok = c.command(&port, c.addr); }), c.line);
        EXPECT_TRUE(ok);
        EXPECT_EQ(fp.written, c.frame) << c.line;
    }
}

TEST_F(FramesTest, ShortOrFailedWriteIsReportedBeforeTheDoneLine) {
    struct Case {
        fake::WriteResult write;
        const char* output;
    };
    // The result false with 0 bytes and the result true with 0 bytes print the same text, and true
    // with 5 of 6 bytes is a failure as well. The done line follows in all three cases, so the
    // return value is what tells success.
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
    // The calls are not cleared between the cases, so three cases with one write each add up to 3.
    EXPECT_EQ(fp.count("WriteFile"), 3);  // no retry
}

using DataCommand = bool (*)(VySerialPort*, uint8_t, const uint8_t*);

// A buffer of `block` in elements 1 to N, with `guard` in element 0 and in
// element N + 1, neither of which may reach the line.
std::vector<uint8_t> guarded(const std::vector<uint8_t>& block, uint8_t guard) {
    // The block 12 34 with guard EE becomes EE 12 34 EE.
    std::vector<uint8_t> buf(block.size() + 2, guard);
    for (size_t k = 0; k < block.size(); ++k) buf[k + 1] = block[k];
    return buf;
}

// The checksum is given by the caller and not computed here, so that a wrong sum in the command
// cannot be repeated in the expected frame.
std::string frameOf(uint8_t addr, uint8_t id, const std::vector<uint8_t>& block, uint8_t checksum) {
    std::string frame = bytes({0x55, 0xAA, addr, id});
    frame.append(block.begin(), block.end());
    return frame + static_cast<char>(checksum);
}

// Every command that carries a block of the caller's buffer. The block is
// 0x00, 0x01, 0x02, ... (a zero byte first, wrapping past 0xFF in the long
// ones) with address byte 0xF0, so that every sum wraps.
TEST_F(FramesTest, EveryDataCommandSendsElementsOneToNOfItsBuffer) {
    struct Case {
        DataCommand command;
        uint8_t id;
        // The length counts the five bytes around the block too: 15 means ten data bytes.
        size_t length;  // of the frame
        uint8_t checksum;
        const char* line;
    };
    // As a worked row, id 0x10 carries 0 to 9, whose sum is 0x2D; F0 + 10 = 0x100 adds nothing
    // modulo 256, so the checksum is 2D. When a block length changes, both the length and the
    // checksum of its row have to follow.
    const Case cases[] = {
        {put_pixel_dwell, 0x10, 15, 0x2D, "put_pixel_dwell done\n"},
        {put_batch_dwell, 0x11, 108, 0x86, "put_batch_dwell done\n"},
        {set_imaging_parameter, 0x12, 36, 0xD3, "set_imaging_parameter done\n"},
        {put_amp_bias, 0x13, 37, 0xF3, "put_amp_bias done\n"},
        {put_annex_block, 0x21, 141, 0xED, "put_annex_block done\n"},
        {put_stage_pose_hi, 0x28, 20, 0x81, "put_stage_pose_hi done\n"},
        {put_extra_word, 0x29, 9, 0x1F, "put_extra_word done\n"},
        {put_stage_pose_lo, 0x2A, 24, 0xC5, "put_stage_pose_lo done\n"},
        {put_probe_config, 0x59, 26, 0x1B, "put_probe_config done\n"},
        {set_src_param, 0xB0, 39, 0xD1, "set_src_param done\n"},
        {put_die_config, 0xB1, 31, 0xE6, "put_die_config done\n"},
        {set_kst_9130_node, 0xB2, 193, 0x4C, "set_kst_9130_node done\n"},
        {set_memory_conf, 0xB3, 212, 0xEC, "set_memory_conf done\n"},
        {set_qm_integration_parameter, 0xB4, 25, 0x62, "set_qm_integration_parameter done\n"},
        {set_mram_controller_parameter, 0xB5, 15, 0xD2, "set_mram_controller_parameter done\n"},
        {set_flash_controller_parameter, 0xB6, 15, 0xD3, "set_flash_controller_parameter done\n"},
        {set_isp_parameter, 0xB7, 355, 0x3A, "set_isp_parameter done\n"},
        {flash_erase, 0xB8, 11, 0xB7, "flash_erase done\n"},
        {word_poke, 0xBB, 13, 0xC7, "word_poke done\n"},
        {put_lane_skew, 0xBC, 7, 0xAD, "put_lane_skew done\n"},
        {upload_parameter, 0xE1, 1011, 0x7C, "upload_parameter done\n"},
        {run_config_poll, 0x88, 6, 0x78, "run_config_poll done\n"},
        {boot_exec, 0xBA, 9, 0xB0, "boot_exec done\n"},
        {word_peek, 0xDE, 9, 0xD4, "word_peek done\n"},
        {download_setting, 0xE3, 11, 0xE2, "download_setting done\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> block(c.length - kFrameOverhead);
        for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(k);
        const std::string frame = frameOf(0xF0, c.id, block, c.checksum);
        // Ties kFrameOverhead to the four bytes before the block and the one after it. If they
        // disagreed, the comparisons below would run on a wrong block, so the test stops here.
        ASSERT_EQ(frame.size(), c.length);

        // One guard value is not enough. The block of run_config_poll is a single 00, so with
        // guard 00 a command that read element 0 would still send the right frame; with EE it
        // would not.
        for (uint8_t guard : {0x00, 0xEE}) {
            const std::vector<uint8_t> buf = guarded(block, guard);
            const std::vector<uint8_t> before = buf;
            fp.written.clear();
            bool ok = false;
            EXPECT_EQ(printed([&] { ok = c.command(&port, 0xF0, buf.data()); }), c.line);
            EXPECT_TRUE(ok);
            EXPECT_EQ(fp.written, frame);
            // The command gets a pointer to const, and this confirms that the caller's buffer and
            // both guards come back unchanged.
            EXPECT_EQ(buf, before);
        }

        // The count line names this frame's length, and the done line follows.
        fp.writes.push_back({true, 0});
        // The zero byte write queued above is used up by the one call below, so the next case
        // starts again with normal writes.
        const std::vector<uint8_t> buf = guarded(block, 0);
        bool ok = true;
        EXPECT_EQ(printed([&] { ok = c.command(&port, 0xF0, buf.data()); }),
                  "Uart Send Fail!!!\nstr len : " + std::to_string(c.length) + ", send byte:0\n" + c.line);
        EXPECT_FALSE(ok);
    }
}

// Blocks whose frames are known byte for byte.
TEST_F(FramesTest, DataCommandsSendKnownFrames) {
    // Starts at 1, unlike the blocks of the test above, so the block has no zero byte and a shift
    // by one element changes its first byte.
    auto counting = [](size_t n) {
        std::vector<uint8_t> block(n);
        for (size_t k = 0; k < n; ++k) block[k] = static_cast<uint8_t>(k + 1);
        return block;
    };
    struct Case {
        DataCommand command;
        uint8_t addr;
        std::vector<uint8_t> block;
        std::string frame;
    };
    // The sums can be followed by hand: 32 bytes of FF add up to 0x1FE0, and with 10 + 13 that is
    // 0x2003, sent as 03. For address 44 and id BC, 44 + BC = 0x100 gives checksum 00, which must
    // still be sent as a byte.
    const Case cases[] = {
        {put_pixel_dwell, 0x11, counting(10),
         bytes({0x55, 0xAA, 0x11, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x58})},
        {put_amp_bias, 0x10, std::vector<uint8_t>(32, 0xFF), frameOf(0x10, 0x13, std::vector<uint8_t>(32, 0xFF), 0x03)},
        {put_extra_word, 0x00, {0x12, 0x34, 0x56, 0x78}, bytes({0x55, 0xAA, 0x00, 0x29, 0x12, 0x34, 0x56, 0x78, 0x3D})},
        // An all-zero block with address byte 0: the checksum is the id code.
        {put_annex_block, 0x00, std::vector<uint8_t>(136, 0), frameOf(0x00, 0x21, std::vector<uint8_t>(136, 0), 0x21)},
        {upload_parameter, 0x00, std::vector<uint8_t>(1006, 0), frameOf(0x00, 0xE1, std::vector<uint8_t>(1006, 0), 0xE1)},
        {put_die_config, 0x10, counting(26), frameOf(0x10, 0xB1, counting(26), 0x20)},
        {set_mram_controller_parameter, 0x10, counting(10), frameOf(0x10, 0xB5, counting(10), 0xFC)},
        {set_flash_controller_parameter, 0x10, counting(10), frameOf(0x10, 0xB6, counting(10), 0xFD)},
        {word_poke, 0x10, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
         bytes({0x55, 0xAA, 0x10, 0xBB, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x03})},
        {put_lane_skew, 0x10, {0x03, 0x14}, bytes({0x55, 0xAA, 0x10, 0xBC, 0x03, 0x14, 0xE3})},
        {put_lane_skew, 0x44, {0x00, 0x00}, bytes({0x55, 0xAA, 0x44, 0xBC, 0x00, 0x00, 0x00})},
        {flash_erase, 0x00, std::vector<uint8_t>(6, 0), bytes({0x55, 0xAA, 0x00, 0xB8, 0, 0, 0, 0, 0, 0, 0xB8})},
        {boot_exec, 0x10, {0xF0, 0x00, 0x00, 0x00}, bytes({0x55, 0xAA, 0x10, 0xBA, 0xF0, 0x00, 0x00, 0x00, 0xBA})},
        {run_config_poll, 0x00, {0x00}, bytes({0x55, 0xAA, 0x00, 0x88, 0x00, 0x88})},
        {download_setting, 0x00, counting(6),
         bytes({0x55, 0xAA, 0x00, 0xE3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF8})},
    };
    for (const Case& c : cases) {
        fp.written.clear();
        const std::vector<uint8_t> buf = guarded(c.block, 0xEE);
        // Capturing keeps the done line out of the test output; its text and the return value are
        // checked in the test above.
        printed([&] { c.command(&port, c.addr, buf.data()); });
        EXPECT_EQ(fp.written, c.frame) << c.frame.size();
    }
}

TEST(RequestTable, OneRowPerIdCode) {
    std::set<uint8_t> ids;
    for (size_t i = 0; i < kRequestCommandCount; ++i) {
        const RequestCommand& row = kRequestCommands[i];
        // insert reports false in second when the id code is already in the set, so a duplicate
        // row is named by its id.
        EXPECT_TRUE(ids.insert(row.id).second) << int(row.id);
        // The pointer itself is compared, so the lookup has to return this very row and not an
        // equal copy or another row with the same id.
        EXPECT_EQ(find_request(row.id), &row);
        // A row's whole frame, its parameter plus the bytes around it, has to fit the longest
        // frame allowed.
        EXPECT_LE(row.paramLength + kFrameOverhead, kMaxFrameLength) << row.name;
        if (row.source == ParamSource::IdEcho) {
            // The echoed id code is the one parameter byte, as in the six byte frames of the
            // action commands.
            EXPECT_EQ(row.paramLength, 1) << row.name;
        }
    }
    // A row added or removed has to be reflected here. Id code 0x00 stands for one without a row,
    // for which the lookup gives a null pointer.
    EXPECT_EQ(kRequestCommandCount, 37u);
    EXPECT_EQ(find_request(0x00), nullptr);
}

}  // namespace
