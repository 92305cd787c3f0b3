#include "tool.h"

#include <unistd.h>

#include "test_support.h"
#include "uart_frames.h"

namespace {

// Standard input replaced by a pipe holding `text`, for one test.
class StdinFrom {
public:
    explicit StdinFrom(const std::string& text) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        saved_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        clearerr(stdin);
    }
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

ToolRun runAction(std::vector<const char*> args, const std::string& input = "") {
    StdinFrom stdinText(input);
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    ToolRun run{};
    run.out = printed([&] {
        run.status = run_action_tool(static_cast<int>(argv.size()), argv.data(), "useage: ./capture_begin.exe COMX",
                                     capture_begin);
    });
    for (int c; (c = getchar()) != EOF;) run.unread += static_cast<char>(c);
    return run;
}

using ToolTest = FakePlatformTest;

TEST_F(ToolTest, ActionToolSendsItsFrameAndSucceeds) {
    const ToolRun run = runAction({"capture_begin", "COM10"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "capture_begin done\n");
    EXPECT_EQ(fp.written, bytes({0x55, 0xAA, 0x00, 0x14, 0x14, 0x28}));
    EXPECT_EQ(fp.createName, "\\\\.\\COM10");  // the prefix is added by the port, not the tool
    EXPECT_EQ(fp.dcb.BaudRate, 500000u);
    EXPECT_EQ(fp.dcb.ByteSize, 8);
    EXPECT_EQ(fp.dcb.Parity, EVENPARITY);
    EXPECT_EQ(fp.dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(fp.createFlags, 0u);  // blocking
    EXPECT_EQ(fp.portCloses, 1);
}

TEST_F(ToolTest, WrongArgumentCountPrintsUsageAndWaitsForOneCharacter) {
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
    fp.writes.push_back({true, 0});
    const ToolRun run = runAction({"capture_begin", "COM3"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "Uart Send Fail!!!\nstr len : 6, send byte:0\ncapture_begin done\n");
    EXPECT_EQ(fp.portCloses, 1);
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
    const Case cases[] = {
        {"0x1F", false, 0x1F},
        {"0xabCD", false, 0xABCD},
        {"0x1FF", false, 0x1FF},
        {"0x123456789", false, 0x23456789},  // more than eight digits: the low 32 bits
        {"0x10zz", false, 0x10},             // what follows the digits is ignored
        {"0x0", false, 0},
        {"10", true, 10},
        {"-1", true, -1},
        {"300", true, 300},
        {"0x10", true, 0},  // the decimal number ends at the x
        {" 7", true, 7},
    };
    for (const Case& c : cases) {
        fake::reset();
        int64_t value = 99;
        const ToolRun run = runParsing(c.text, [&](ToolArgs& args) {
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
        {"abc", true, "Error: argument 2 must be a decimal number: abc\n"},
        {"", true, "Error: argument 2 must be a decimal number: \n"},
    };
    for (const Case& c : cases) {
        fake::reset();
        const ToolRun run = runParsing(c.text, [&](ToolArgs& args) { c.decimal ? args.dec(2) : args.hex(2); });
        EXPECT_EQ(run.status, kExitUsage) << c.text;
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(fp.calls.empty()) << c.text;
    }
}

TEST(AddressByte, ResistorAddressPlus0x10WrapsAt256) {
    EXPECT_EQ(address_byte(0x0), 0x10);
    EXPECT_EQ(address_byte(0x5), 0x15);
    EXPECT_EQ(address_byte(0xF0), 0x00);
    EXPECT_EQ(address_byte(0xFF), 0x0F);
    EXPECT_EQ(address_byte(0x1F0), 0x00);
}

}  // namespace
