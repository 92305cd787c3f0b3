#include "tool.h"

#include <unistd.h>

#include <algorithm>

#include "test_support.h"
#include "uart_frames.h"

namespace {

// Standard input replaced by a pipe holding `text`, for one test.
class StdinFrom {
public:
    // The whole text is written before anything reads it, so it must fit in the pipe's buffer or
    // the write would block. Closing the write end makes a reader see end of input after the text
    // instead of waiting for more.
    explicit StdinFrom(const std::string& text) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        // The real standard input is kept under a spare descriptor, because the dup2 that follows
        // closes descriptor 0 before reusing it.
        saved_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        // stdio remembers an end of file it has met; without this, a stdin that an earlier run had
        // read to its end could go on reporting that end instead of reading the new pipe.
        clearerr(stdin);
    }
    // Putting the saved descriptor back on 0 also closes the last read end of the pipe. The
    // end-of-file mark left by the test is cleared for whoever reads next.
    ~StdinFrom() {
        dup2(saved_, 0);
        close(saved_);
        clearerr(stdin);
    }

private:
    int saved_;
};

struct ToolRun {
    int status;
    std::string out;
    std::string unread;  // what the run left on standard input
};

// Runs capture_begin through run_request_tool as its program would, with args[0] as the program
// name. `input` is all that the run can read from standard input.
ToolRun runAction(std::vector<const char*> args, const std::string& input = "") {
    StdinFrom stdinText(input);
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    ToolRun run{};
    run.out = printed([&] {
        run.status = run_request_tool(static_cast<int>(argv.size()), argv.data(), "useage: ./capture_begin.exe COMX",
                                      {Address::None}, capture_begin);
    });
    // Reading goes through getchar, not the descriptor, because the tool's own read may have
    // pulled the whole text into stdio's buffer. With "xy" and one character taken, the "y" is
    // found there. The loop must run while stdinText still holds the pipe in place.
    for (int c; (c = getchar()) != EOF;) run.unread += static_cast<char>(c);
    return run;
}

using ToolTest = FakePlatformTest;

TEST_F(ToolTest, ActionToolSendsItsFrameAndSucceeds) {
    const ToolRun run = runAction({"capture_begin", "COM10"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "capture_begin done\n");
    // The last byte is the sum of address, id and parameter: 0x00 + 0x14 + 0x14 = 0x28.
    EXPECT_EQ(fp.written, bytes({0x55, 0xAA, 0x00, 0x14, 0x14, 0x28}));
    EXPECT_EQ(fp.createName, "\\\\.\\COM10");  // the prefix is added by the port, not the tool
    EXPECT_EQ(fp.dcb.BaudRate, static_cast<DWORD>(kDeviceLine.baudRate));
    EXPECT_EQ(fp.dcb.ByteSize, kDeviceLine.dataBits);
    EXPECT_EQ(fp.dcb.Parity, kDeviceLine.dcbParity);
    EXPECT_EQ(fp.dcb.StopBits, kDeviceLine.dcbStopBits);
    EXPECT_EQ(fp.createFlags, 0u);  // blocking
    EXPECT_EQ(fp.portCloses, 1);
}

TEST_F(ToolTest, WrongArgumentCountPrintsUsageAndWaitsForOneCharacter) {
    // One argument too few and one too many. The reset inside the loop keeps calls recorded in one
    // case out of the next.
    for (std::vector<const char*> args : {std::vector<const char*>{"capture_begin"},
                                          std::vector<const char*>{"capture_begin", "COM3", "COM4"}}) {
        fake::reset();
        const ToolRun run = runAction(args, "xy");
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_EQ(run.out, "useage: ./capture_begin.exe COMX");  // no newline
        EXPECT_EQ(run.unread, "y");                             // exactly one character was taken
        EXPECT_TRUE(fp.calls.empty());                          // nothing opened
    }
}

// The input is empty, so the wait for a character meets the end of the pipe at once; a wait that
// ignored end of input would hang here.
TEST_F(ToolTest, UsageWithEndOfInputReturnsAtOnce) {
    const ToolRun run = runAction({"capture_begin"});
    EXPECT_EQ(run.status, kExitUsage);
}

TEST_F(ToolTest, PortThatCannotBeOpened) {
    fp.failCreate = true;
    const ToolRun run = runAction({"capture_begin", "COM10"}, "x");
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "COM10 can not be opened !!!");  // as typed, no newline
    EXPECT_EQ(run.unread, "x");  // no wait for a character
    EXPECT_TRUE(fp.written.empty());
}

TEST_F(ToolTest, ShortWriteIsReportedAndFailsTheRun) {
    // The write call itself succeeds but reports 0 of the 6 bytes sent, so the byte count has to
    // be checked as well as the call's result. The done line is printed even so; the exit status
    // carries the failure.
    fp.writes.push_back({true, 0});
    const ToolRun run = runAction({"capture_begin", "COM3"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "Uart Send Fail!!!\nstr len : 6, send byte:0\ncapture_begin done\n");
    EXPECT_EQ(fp.portCloses, 1);
}

// word_peek's run: its one read of the answer can last 517 s, so a failed
// send must be on the console before that read begins.
TEST_F(ToolTest, FailedSendIsOnTheConsoleBeforeTheAnswerIsAwaited) {
    fp.writes.push_back({true, 0});
    std::string atRead;
    // The snapshot is taken from inside the fake's read, the moment at which the real tool would
    // start to wait. Text that had only been printed into stdio's buffer by then would be absent
    // from it.
    fp.onRead = [&] { atRead = reachedStdout(); };
    const char* argv[] = {"word_peek", "COM3", "0x0", "0x1234"};
    int status = kExitOk;
    printed([&] {
        status = run_inquiry_tool(4, const_cast<char**>(argv), "useage", {Address::Given, Field::HexWord, 1},
                                  word_peek, get_reg32, 24);
    });
    EXPECT_EQ(status, kExitFailed);
    ASSERT_EQ(fp.count("ReadFile"), 1);
    // The frame has 9 bytes: the word's four, plus two header bytes, address, id and checksum.
    const std::string failLines = "Uart Send Fail!!!\nstr len : 9, send byte:0\n";
    // Just the start is compared, since other output may come between the failure lines and the
    // read.
    EXPECT_EQ(atRead.substr(0, failLines.size()), failLines);
}

// A run of a tool whose one argument after the port is parsed by `parse`.
ToolRun runParsing(const char* text, const std::function<void(ToolArgs&)>& parse) {
    const char* argv[] = {"tool", "COM3", text};
    ToolRun run{};
    run.out = printed([&] {
        run.status = run_tool(3, const_cast<char**>(argv), {"useage", {3}}, [&](ToolArgs& args) -> ToolCommand {
            parse(args);
            return [](VySerialPort*) { return true; };
        });
    });
    return run;
}

TEST_F(ToolTest, NumericArguments) {
    struct Case {
        const char* text;
        bool decimal;
        int64_t value;
    };
    // Just one extra prefix is passed over, and only directly after the first: "0x0x12" gives
    // 0x12, but "0x00x5" and "0x0x0x3" stop at the x and give 0. The twenty nines exceed even 64
    // bits, so the value must wrap while digits are added: 10^20 - 1 modulo 2^32 is 0x630FFFFF,
    // where a conversion that clamps at the 64-bit limit would give another result.
    const Case cases[] = {
        {"0x1F", false, 0x1F},
        {"0xabCD", false, 0xABCD},
        {"0x1FF", false, 0x1FF},
        {"0x123456789", false, 0x23456789},  // more than eight digits: the low 32 bits
        {"0x10zz", false, 0x10},             // what follows the digits is ignored
        {"0x0", false, 0},
        // A second prefix before a digit is passed over, as the scan of "0x%x" does.
        {"0x0x12", false, 0x12},
        {"0x0X12", false, 0x12},
        {"0x0x", false, 0},
        {"0x0xg", false, 0},
        {"0x00x5", false, 0},
        {"0x0x0x3", false, 0},
        {"10", true, 10},
        {"-1", true, -1},
        {"300", true, 300},
        {"+7", true, 7},
        {"12abc", true, 12},
        {"0x10", true, 0},  // the decimal number ends at the x
        {" 7", true, 7},
        // Outside 32 bits the value is taken modulo 2^32, the same on every platform.
        {"2147483647", true, 2147483647},
        {"2147483648", true, INT32_MIN},
        {"2147483649", true, INT32_MIN + 1},
        {"-2147483648", true, INT32_MIN},
        {"-2147483649", true, INT32_MAX},
        {"4294967295", true, -1},
        {"4294967296", true, 0},
        {"4294967297", true, 1},
        {"-4294967297", true, -1},
        {"99999999999999999999", true, 0x630FFFFF},
    };
    for (const Case& c : cases) {
        fake::reset();
        // No case expects 99, so a parse that never ran cannot pass for a right answer.
        int64_t value = 99;
        const ToolRun run = runParsing(c.text, [&](ToolArgs& args) {
            // The braces refuse a narrowing conversion, so this compiles only while both results
            // fit in int64_t without loss. A negative decimal thus stays distinct from a large
            // hexadecimal value.
            value = c.decimal ? int64_t{args.dec(2)} : int64_t{args.hex(2)};
        });
        EXPECT_EQ(run.status, kExitOk) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(ToolTest, UnparsableArgumentStopsTheRunBeforeTheOpen) {
    struct Case {
        const char* text;
        bool decimal;
        const char* out;
    };
    const Case cases[] = {
        {"100", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 100\n"},
        {"0X10", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0X10\n"},
        {"0x", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0x\n"},
        {"0xg1", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0xg1\n"},
        {"0xx12", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0xx12\n"},
        // The scan would take a sign or blanks after the 0x: refused all the same.
        {"0x-5", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0x-5\n"},
        {"0x+5", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0x+5\n"},
        {"0x 5", false, "Error: argument 2 must be written 0x followed by hexadecimal digits: 0x 5\n"},
        {"abc", true, "Error: argument 2 must be a decimal number: abc\n"},
        {"", true, "Error: argument 2 must be a decimal number: \n"},
        {"-", true, "Error: argument 2 must be a decimal number: -\n"},
        {"- 5", true, "Error: argument 2 must be a decimal number: - 5\n"},
        {"+-5", true, "Error: argument 2 must be a decimal number: +-5\n"},
    };
    for (const Case& c : cases) {
        fake::reset();
        const ToolRun run = runParsing(c.text, [&](ToolArgs& args) { c.decimal ? args.dec(2) : args.hex(2); });
        EXPECT_EQ(run.status, kExitUsage) << c.text;
        EXPECT_EQ(run.out, c.out);
        // An empty call list shows that the arguments are parsed before the port is touched: a
        // mistyped value never reaches the device.
        EXPECT_TRUE(fp.calls.empty()) << c.text;
    }
}

// What a data request or a reader was handed, for the layout tests.
struct Handed {
    // A marker that no layout case expects as an address byte, so a request that was not called
    // shows up as a mismatch.
    uint8_t addr = 0xEE;
    std::vector<uint8_t> buf;
    std::vector<uint8_t> answer;
    uint8_t printFlag = 0;
    size_t payloadSize = 0;  // elements after element 0 the request may read
    bool sendOk = true;
    bool readOk = true;
    int calls = 0;
};
// At file scope because the two recorders are plain functions, which cannot capture a test's
// locals.
Handed handed;

bool recordRequest(VySerialPort*, uint8_t addr, const uint8_t* buf) {
    handed.addr = addr;
    // Element 0 is copied too, although the payload starts at element 1, so even a request without
    // payload must be handed one readable element.
    handed.buf.assign(buf, buf + 1 + handed.payloadSize);  // out of bounds shows under ASan
    handed.calls++;
    return handed.sendOk;
}

bool recordReader(VySerialPort*, uint8_t addr, uint8_t* buf, uint8_t printFlag) {
    EXPECT_EQ(addr, handed.addr);  // the request's address byte
    // 24 is the answer size that runLayout passes to run_inquiry_tool; the two must change
    // together.
    handed.answer.assign(buf, buf + 24);
    handed.printFlag = printFlag;
    handed.calls++;
    return handed.readOk;
}

// `args` starts at the port name; the program name is put in front here. The piped "x" serves the
// runs that are refused and wait for a character, which would otherwise read the real standard
// input.
ToolRun runLayout(std::vector<const char*> args, const Layout& layout, bool inquiry = false) {
    StdinFrom stdinText("x");
    std::vector<char*> argv{const_cast<char*>("tool")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    ToolRun run{};
    run.out = printed([&] {
        const int argc = static_cast<int>(argv.size());
        run.status = inquiry ? run_inquiry_tool(argc, argv.data(), "useage", layout, recordRequest, recordReader, 24)
                             : run_request_tool(argc, argv.data(), "useage", layout, recordRequest);
    });
    return run;
}

TEST_F(ToolTest, LayoutFillsAddressByteAndPayloadAfterTheOpen) {
    struct Case {
        Layout layout;
        std::vector<const char*> args;
        uint8_t addr;
        std::vector<uint8_t> payload;  // elements 1 on
    };
    // Byte fields keep the low eight bits: 0x1FF gives 0xFF, 300 (0x12C) gives 0x2C, and
    // 4294967553 is 2^32 + 257, which wraps to 257 and gives 0x01. Words are laid out high byte
    // first, so 0x1234 becomes 00 00 12 34. With an optional address and a single value after the
    // port, that value is payload, not address.
    const Case cases[] = {
        {{Address::Given, Field::HexByte, 2}, {"COM3", "0x1", "0x1FF", "0x100"}, 0x11, {0xFF, 0x00}},
        {{Address::Given, Field::HexByte, 1}, {"COM3", "0xF0", "0x7"}, 0x00, {0x07}},
        {{Address::None, Field::HexWord, 1}, {"COM3", "0x1234"}, 0x00, {0x00, 0x00, 0x12, 0x34}},
        {{Address::Given, Field::HexWord, 2}, {"COM3", "0x0", "0x12345678", "0x9ABCDEF0"}, 0x10,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
        {{Address::Given, Field::DecimalByte, 2}, {"COM3", "0x5", "-1", "300"}, 0x15, {0xFF, 0x2C}},
        {{Address::Given, Field::DecimalByte, 2}, {"COM3", "0x0", "2147483648", "4294967553"}, 0x10, {0x00, 0x01}},
        // An optional resistor_addr left out is 0, not the 0x10 of a given 0x0.
        {{Address::Optional, Field::HexByte, 1}, {"COM3", "0x1234"}, 0x00, {0x34}},
        {{Address::Optional, Field::HexByte, 1}, {"COM3", "0x0", "0x5"}, 0x10, {0x05}},
        {{Address::Optional}, {"COM3"}, 0x00, {}},
        {{Address::Optional}, {"COM3", "0xF0"}, 0x00, {}},
    };
    for (const Case& c : cases) {
        fake::reset();
        handed = Handed();
        handed.payloadSize = c.payload.size();
        const ToolRun run = runLayout(c.args, c.layout);
        EXPECT_EQ(run.status, kExitOk) << c.args.size();
        EXPECT_EQ(handed.addr, c.addr);
        const std::vector<uint8_t> payload(handed.buf.begin() + 1, handed.buf.begin() + 1 + c.payload.size());
        EXPECT_EQ(payload, c.payload);
        // The open is the first platform call of the run.
        EXPECT_EQ(fp.calls.front(), "CreateFileA");
    }
}

TEST_F(ToolTest, LayoutGivesTheAcceptedArgumentCounts) {
    struct Case {
        Layout layout;
        std::vector<int> accepted;  // argument counts after the program name
    };
    // An accepted count is the port, plus the address if there is one, plus the fields: Given with
    // 10 bytes makes 1 + 1 + 10 = 12. An optional address allows two neighbouring counts.
    const Case cases[] = {
        {{Address::None}, {1}},
        {{Address::Given, Field::HexByte, 10}, {12}},
        {{Address::None, Field::HexWord, 1}, {2}},
        {{Address::Optional}, {1, 2}},
        {{Address::Optional, Field::HexByte, 1}, {2, 3}},
    };
    // "0x1" is valid both as an address and as a hexadecimal field, so a refusal can come from the
    // count alone.
    std::vector<const char*> args(20, "0x1");
    args[0] = "COM3";
    for (const Case& c : cases) {
        for (int n = 0; n <= 13; ++n) {
            fake::reset();
            handed = Handed();
            // This counts fields, so for a HexWord it covers just one of the four elements filled.
            // That stays within bounds and is enough here, as the payload is not compared.
            handed.payloadSize = static_cast<size_t>(c.layout.count);
            const bool accepted = std::find(c.accepted.begin(), c.accepted.end(), n) != c.accepted.end();
            const ToolRun run = runLayout({args.begin(), args.begin() + n}, c.layout);
            EXPECT_EQ(run.status, accepted ? kExitOk : kExitUsage) << n;
            EXPECT_EQ(handed.calls, accepted ? 1 : 0) << n;
        }
    }
}

TEST_F(ToolTest, InquiryRunsItsReaderWhateverTheSendDid) {
    struct Case {
        bool sendOk, readOk;
        int status;
    };
    const Case cases[] = {
        {true, true, kExitOk},
        {false, true, kExitFailed},
        {true, false, kExitFailed},
        {false, false, kExitFailed},
    };
    for (const Case& c : cases) {
        fake::reset();
        handed = Handed();
        handed.sendOk = c.sendOk;
        handed.readOk = c.readOk;
        handed.payloadSize = 4;
        // A single HexWord fills four elements, hence the payloadSize of 4. The status is kExitOk
        // only when both request and reader succeed, yet the reader is called in all four cases.
        const ToolRun run = runLayout({"COM3", "0x0", "0x1234"}, {Address::Optional, Field::HexWord, 1}, true);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(handed.calls, 2);  // the request, then the reader
        EXPECT_EQ(handed.printFlag, 1);
        EXPECT_EQ(handed.answer, std::vector<uint8_t>(24, 0));  // it starts all zero
        EXPECT_EQ(fp.portCloses, 1);
    }
}

// The two flags change what PortThatCannotBeOpened shows without them: the colour marker comes out
// ahead of the message, and one character of "xy" is taken after the failure.
TEST_F(ToolTest, DarkGreyBeforeTheOpenAndAWaitAfterAFailedOne) {
    fp.failCreate = true;
    const char* argv[] = {"tool", "COM3"};
    StdinFrom stdinText("xy");
    ToolRun run{};
    run.out = printed([&] {
        run.status = run_tool(2, const_cast<char**>(argv), {"useage", {2}, kDarkGreyBeforeOpen | kWaitAfterFailedOpen},
                              [](ToolArgs&) -> ToolCommand { return [](VySerialPort*) { return true; }; });
    });
    for (int c; (c = getchar()) != EOF;) run.unread += static_cast<char>(c);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "<colour 08>COM3 can not be opened !!!");
    EXPECT_EQ(run.unread, "y");
}

// The sum is cut to eight bits: 0xFF + 0x10 = 0x10F gives 0x0F, and 0x1F0 + 0x10 = 0x200 gives
// 0x00.
TEST(AddressByte, ResistorAddressPlus0x10WrapsAt256) {
    EXPECT_EQ(address_byte(0x0), 0x10);
    EXPECT_EQ(address_byte(0x5), 0x15);
    EXPECT_EQ(address_byte(0xF0), 0x00);
    EXPECT_EQ(address_byte(0xFF), 0x0F);
    EXPECT_EQ(address_byte(0x1F0), 0x00);
}

}  // namespace

namespace {

TEST_F(ToolTest, DeviceTextShowsEachReadUpToItsFirstZeroByteUntilThePortFails) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port));
    // The lengths are given because a string built from the bare literal would end at its zero
    // byte. The block of 1024 has no zero byte, and all of it must still be printed from one read.
    fp.reads = {"boot ", "", std::string("ok\0hidden", 9), std::string("\0hidden", 7), std::string(1024, 'x'), "\n"};
    fp.failReadsAfterScript = true;
    bool ok = true;
    const std::string out = printed([&] { ok = show_device_text(&port); });
    EXPECT_EQ(out, "boot ok" + std::string(1024, 'x') + "\nError: the serial port failed\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(fp.count("ReadFile"), 7);  // the six reads, then the one that failed
}

// Under Wine a hung-up line gives reads that end with nothing and no error;
// the line's state is what ends the display there. A quiet line goes on.
TEST_F(ToolTest, DeviceTextEndsWhenAnEmptyReadFindsTheLineGone) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port));
    fp.reads = {"boot ", "ok"};
    // The line is reported gone from the start, yet both texts are shown: its state is asked for
    // only after a read that brought nothing, here the third.
    fp.failClearCommError = true;
    bool ok = true;
    const std::string out = printed([&] { ok = show_device_text(&port); });
    EXPECT_EQ(out, "boot okError: the serial port failed\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(fp.count("ReadFile"), 3);
}

TEST_F(ToolTest, DeviceTextGoesOnThroughAQuietLine) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port));
    fp.reads = {"", "", "boot", "", ""};
    fp.failReadsAfterScript = true;  // what ends it in the end
    const std::string out = printed([&] { show_device_text(&port); });
    EXPECT_EQ(out, "bootError: the serial port failed\n");
    EXPECT_EQ(fp.count("ReadFile"), 6);
    // Four of the five scripted reads are empty. The sixth read fails and ends the display without
    // asking for the line's state.
    EXPECT_EQ(fp.count("ClearCommError"), 4);  // after each read that brought nothing
}

}  // namespace
