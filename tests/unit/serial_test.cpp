/*
 * Checks the serial port class against a fake of the Windows calls, and the helpers that turn hex
 * text into bytes. The fake records what the port asks for and plays back queued reads, write
 * results and failures, so a test sets those up, makes the call and then looks at the result and
 * the recorded calls. The tests of SerialModeTest run once on a blocking port (flag 1) and once on
 * an overlapped one (flag 0). Where the modes differ, the expected call counts depend on the flag.
 */
#include "Serial.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kit_line.h"
#include "test_support.h"

namespace {

using SerialTest = FakePlatformTest;

TEST_F(SerialTest, NameAboveNineGetsTheDevicePrefix) {
    struct Case {
        const char* given;
        const char* opened;
    };
    // The number is read from the fourth character on, and the prefix is added when it is above 9.
    // COM09 reads as 9 and stays as it is, COM-12 reads as -12 and stays too, and a number too
    // long for an integer still counts as above 9.
    const Case cases[] = {
        {"COM3", "COM3"},
        {"COM9", "COM9"},
        {"COM09", "COM09"},
        {"COM10", "\\\\.\\COM10"},
        {"COM255", "\\\\.\\COM255"},
        {"XYZ12", "\\\\.\\XYZ12"},          // the first three characters are not examined
        {"\\\\.\\COM12", "\\\\.\\COM12"},  // already prefixed: its number part reads as 0
        {"COM 12", "\\\\.\\COM 12"},      // the number part is read as a signed number
        {"COM-12", "COM-12"},
        {"COM99999999999999999999", "\\\\.\\COM99999999999999999999"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"CO", "CO"},  // too short to have a number part
        {"", ""},
    };
    for (const Case& c : cases) {
        // Clears the name recorded for the previous case, so a port that was never opened cannot
        // pass on an old value.
        fake::reset();
        VySerialPort port;
        EXPECT_TRUE(openKit(port, 1, c.given)) << c.given;
        EXPECT_EQ(fp.createName, c.opened) << c.given;
    }
}

TEST_F(SerialTest, OpenTakesThePortExclusivelyForReadAndWrite) {
    VySerialPort blocking, overlapped;
    ASSERT_TRUE(openKit(blocking, 1));
    EXPECT_EQ(fp.createAccess, GENERIC_READ | GENERIC_WRITE);
    // Share mode 0 keeps others from opening the port while this handle is open.
    EXPECT_EQ(fp.createShare, 0u);
    EXPECT_EQ(fp.createDisposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(fp.createFlags, 0u);
    EXPECT_EQ(blocking.portHandle, fake::portHandle());
    EXPECT_EQ(blocking.syncFlag, 1);

    // The mode flag decides how the handle is created, and the later reads and writes must match
    // it, so the object keeps the flag next to the handle.
    ASSERT_TRUE(openKit(overlapped, 0));
    EXPECT_EQ(fp.createFlags, static_cast<DWORD>(FILE_FLAG_OVERLAPPED));
    EXPECT_EQ(overlapped.syncFlag, 0);
}

TEST_F(SerialTest, OpenConfiguresQueuesLineTimeoutsAndPurges) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port));
    // The order matters as well as the set of calls: the queues and the line are set up before the
    // purge, which comes last so that bytes received during the setup are dropped.
    EXPECT_EQ(fp.calls, (std::vector<std::string>{"CreateFileA", "SetupComm", "SetCommState",
                                                   "SetCommTimeouts", "PurgeComm"}));
    EXPECT_EQ(fp.setupIn, 1024u);
    EXPECT_EQ(fp.setupOut, 1024u);
    EXPECT_EQ(fp.purgeFlags, 0x0Cu);
    // Windows adds the constant to the multiplier times the bytes requested. A read of 1024 bytes
    // may take 500 * 1024 + 5000 = 517000 ms when nothing comes, but ends after a gap of 1000 ms
    // once a first byte is in. A 6 byte write has 500 * 6 + 2000 = 5000 ms.
    EXPECT_EQ(fp.timeouts.ReadIntervalTimeout, 1000u);
    EXPECT_EQ(fp.timeouts.ReadTotalTimeoutMultiplier, 500u);
    EXPECT_EQ(fp.timeouts.ReadTotalTimeoutConstant, 5000u);
    EXPECT_EQ(fp.timeouts.WriteTotalTimeoutMultiplier, 500u);
    EXPECT_EQ(fp.timeouts.WriteTotalTimeoutConstant, 2000u);

    // Built from nothing: no flow control, DTR and RTS off, parity unchecked.
    const DCB expected = kitLine();
    // Compares the whole structure, so a field or flag bit that open sets beyond the expected line
    // fails here even if no test names it.
    EXPECT_EQ(std::memcmp(&fp.dcb, &expected, sizeof expected), 0);
    EXPECT_EQ(fp.dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(fp.dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
}

TEST_F(SerialTest, ParityAndStopBitCodes) {
    struct Case {
        uint8_t parity, stopBits;
        BYTE dcbParity, dcbStopBits;
    };
    // The stop bit codes are not the DCB values: code 1 means one stop bit, while the DCB value 1
    // is ONE5STOPBITS, so they have to be translated. Codes outside the known ones fall back to no
    // parity and one stop bit.
    const Case cases[] = {
        {0, 1, NOPARITY, ONESTOPBIT},   {1, 2, ODDPARITY, TWOSTOPBITS},
        {2, 3, EVENPARITY, ONE5STOPBITS}, {3, 0, MARKPARITY, ONESTOPBIT},
        {4, 4, NOPARITY, ONESTOPBIT},   {255, 255, NOPARITY, ONESTOPBIT},
    };
    for (const Case& c : cases) {
        fake::reset();
        VySerialPort port;
        ASSERT_TRUE(port.open("COM1", 9600, c.parity, 7, c.stopBits, 1));
        EXPECT_EQ(fp.dcb.Parity, c.dcbParity) << int(c.parity);
        EXPECT_EQ(fp.dcb.StopBits, c.dcbStopBits) << int(c.stopBits);
        EXPECT_EQ(fp.dcb.BaudRate, 9600u);
        EXPECT_EQ(fp.dcb.ByteSize, 7);
    }
}

TEST_F(SerialTest, OpenFailures) {
    struct Case {
        const char* name;
        // Points at the one flag of the fake that this case switches on; the reset at the top of
        // the loop switches off that of the case before.
        bool fake::Platform::*failure;
        bool opens;
        int closes;  // the handle is given back when the line cannot be set up
    };
    // Without a handle, queues or line settings the open fails. Failing timeouts or a failing
    // purge are tolerated and the port stays open.
    const Case cases[] = {
        {"CreateFileA", &fake::Platform::failCreate, false, 0},
        {"SetupComm", &fake::Platform::failSetup, false, 1},
        {"SetCommState", &fake::Platform::failSetState, false, 1},
        {"SetCommTimeouts", &fake::Platform::failTimeouts, true, 0},
        {"PurgeComm", &fake::Platform::failPurge, true, 0},
    };
    for (const Case& c : cases) {
        fake::reset();
        fp.*c.failure = true;
        VySerialPort port;
        EXPECT_EQ(openKit(port, 0), c.opens) << c.name;
        EXPECT_EQ(fp.portCloses, c.closes) << c.name;
        // A failed open leaves the object as no port, as it started.
        EXPECT_EQ(port.portHandle, c.opens ? fake::portHandle() : INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(port.syncFlag, 0) << c.name;  // kept even when open fails
        // Closing it hands nothing to CloseHandle that open did not give.
        port.close();
        // An opened port is closed once here. After a failed open the count must not grow, since
        // open has already given the handle back.
        EXPECT_EQ(fp.portCloses, c.closes + (c.opens ? 1 : 0)) << c.name;
        EXPECT_EQ(fp.count("CloseHandle"), fp.portCloses) << c.name;
    }
}

TEST_F(SerialTest, PortStartsAsNoPortThatCloseLeavesAlone) {
    VySerialPort port;
    EXPECT_EQ(port.portHandle, INVALID_HANDLE_VALUE);
    // Blocking mode is the default before any open.
    EXPECT_EQ(port.syncFlag, 1);
    port.close();
    EXPECT_EQ(fp.calls, std::vector<std::string>{});
}

TEST_F(SerialTest, CloseReleasesTheHandle) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port));
    port.close();
    EXPECT_EQ(fp.portCloses, 1);
    // close gives the handle back but leaves its value in the member.
    EXPECT_EQ(port.portHandle, fake::portHandle());
}

// Both modes must give the same results for the same line behaviour.
class SerialModeTest : public SerialTest, public ::testing::WithParamInterface<uint8_t> {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        // A failed assertion in SetUp keeps the test body from running on a port that is not open.
        ASSERT_TRUE(openKit(port, GetParam()));
        // Drops the calls made by open, so the counts in the tests cover just their own reads and
        // writes.
        fp.calls.clear();
    }
    VySerialPort port;
};

INSTANTIATE_TEST_SUITE_P(Modes, SerialModeTest, ::testing::Values(uint8_t{1}, uint8_t{0}),
                         [](const auto& info) { return info.param ? "Blocking" : "Overlapped"; });

// The length is given because the text holds zero bytes; without it the string would end after 55
// AA.
const std::string kFrameWithZeros("\x55\xAA\x00\x14\x00\x28", 6);

TEST_P(SerialModeTest, SendWritesEveryByteAndCountsThem) {
    EXPECT_EQ(port.send(kFrameWithZeros), 6u);
    EXPECT_EQ(fp.written, kFrameWithZeros);
}

TEST_P(SerialModeTest, SendReportsAShortWrite) {
    fp.writes.push_back({true, 2});
    EXPECT_EQ(port.send(kFrameWithZeros), 2u);
}

TEST_P(SerialModeTest, SendFailureGivesZero) {
    fp.writes.push_back({false, 0});
    // A failed write and a write of no bytes look the same to the caller of send.
    EXPECT_EQ(port.send(kFrameWithZeros), 0u);
}

TEST_P(SerialModeTest, ReceiveKeepsZeroBytesAndTakesAtMost1024) {
    fp.reads.push_back(std::string("\x55\xAA\x00\xDF\x00", 5));
    EXPECT_EQ(port.receive(), std::string("\x55\xAA\x00\xDF\x00", 5));

    fp.reads.push_back(std::string(1500, '\0'));
    // The 1500 queued bytes come in two reads, 1024 and then the remaining 476, since one call
    // makes one read of at most 1024.
    EXPECT_EQ(port.receive().size(), 1024u);
    EXPECT_EQ(port.receive().size(), 476u);
    EXPECT_EQ(fp.readSizes, (std::vector<DWORD>{1024, 1024, 1024}));
    EXPECT_EQ(port.receive(), "");  // nothing came
}

TEST_P(SerialModeTest, ReceiveFailureGivesAnEmptyString) {
    fp.failRead = true;
    fp.reads.push_back("stale");
    EXPECT_EQ(port.receive(), "");
}

TEST_P(SerialModeTest, ReceiveIntoTellsAFailedReadFromAnEmptyOne) {
    // The old content shows that data is replaced on every path, also when the read brings nothing
    // or fails.
    std::string data = "stale";
    fp.reads = {std::string("a\0b", 3), ""};
    EXPECT_TRUE(port.receiveInto(data));
    EXPECT_EQ(data, std::string("a\0b", 3));
    EXPECT_TRUE(port.receiveInto(data));  // the read ended with nothing
    EXPECT_EQ(data, "");
    fp.failRead = true;
    data = "stale";
    EXPECT_FALSE(port.receiveInto(data));
    EXPECT_EQ(data, "");
}

// A driver that ends a read on a hung-up line with nothing and no error:
// the line's state tells the two apart.
TEST_P(SerialModeTest, ReadWithNothingIsAFailureWhenTheLineStateCannotBeRead) {
    std::string data = "stale";
    fp.reads = {"ab"};
    fp.failClearCommError = true;
    EXPECT_TRUE(port.receiveInto(data));  // bytes came: the line is not asked after the read
    EXPECT_EQ(data, "ab");
    // The last call is examined and not the count, because an overlapped port also calls
    // ClearCommError before the read. A failure of that earlier call does not stop the read.
    EXPECT_NE(fp.calls.back(), "ClearCommError");
    EXPECT_FALSE(port.receiveInto(data));
    EXPECT_EQ(data, "");
    EXPECT_EQ(fp.calls.back(), "ClearCommError");
    // receive() keeps to one read, whatever the line's state.
    fp.calls.clear();
    EXPECT_EQ(port.receive(), "");
    // The one call in overlapped mode is the one made ahead of the read; a blocking port makes
    // none.
    EXPECT_EQ(fp.count("ClearCommError"), GetParam() ? 0 : 1);
}

TEST_P(SerialModeTest, OverlappedIoUsesOneUnnamedEventPerCall) {
    port.send("ab");
    port.receive();
    EXPECT_EQ(fp.eventsOpen, 0);  // every event closed again
    if (GetParam()) {
        EXPECT_EQ(fp.count("CreateEventA"), 0);
        return;
    }
    // One entry for the send and one for the receive. An event without a name cannot be shared by
    // accident with another port or process.
    EXPECT_EQ(fp.eventNamed, (std::vector<bool>{false, false}));
    EXPECT_EQ(fp.count("ClearCommError"), 2);
}

TEST_P(SerialModeTest, SendHexWritesTheBytesTheTextSpells) {
    EXPECT_EQ(port.sendHex("55 AA 00 14 14 28"), 6u);
    EXPECT_EQ(fp.written, std::string("\x55\xAA\x00\x14\x14\x28", 6));
    fp.written.clear();
    // A single digit makes no byte, so nothing is written.
    EXPECT_EQ(port.sendHex("5"), 0u);
    EXPECT_EQ(fp.written, "");
    fp.writes.push_back({false, 0});
    EXPECT_EQ(port.sendHex("55AA"), 0u);
}

TEST_F(SerialTest, OverlappedPendingIoWaitsForTheResult) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port, 0));
    fp.pendingIo = true;
    fp.writes.push_back({true, 4});
    // The count comes from the finished operation and not from the length asked for: 4 of 6 bytes.
    EXPECT_EQ(port.send("abcdef"), 4u);
    EXPECT_EQ(fp.waits, (std::vector<DWORD>{1000}));

    fp.reads.push_back(std::string("\x00\x01\x02", 3));
    EXPECT_EQ(port.receive(), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(fp.count("GetOverlappedResult"), 2);
    EXPECT_EQ(fp.eventsOpen, 0);
}

TEST_F(SerialTest, OverlappedFailureClearsTheErrorStateAgain) {
    VySerialPort port;
    ASSERT_TRUE(openKit(port, 0));
    fp.calls.clear();
    fp.writes.push_back({false, 0});
    EXPECT_EQ(port.send("abc"), 0u);
    // The error state is cleared once before the write and again after it fails, and the event is
    // closed last, on the failure path too.
    EXPECT_EQ(fp.calls, (std::vector<std::string>{"CreateEventA", "ClearCommError", "WriteFile",
                                                   "ClearCommError", "CloseHandle"}));
}

TEST(HexText, Char2Hex) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // The digits left in the first text are 5 5 A A 0 1 0, because the 0 of 0x counts as a digit.
    // They pair up as 55, AA and 01, and the last 0 has no partner.
    const Case cases[] = {
        {"55 AA,0x10", std::string("\x55\xAA\x01", 3)},  // the x is skipped; an odd last digit dropped
        {"abc", "\xAB"},
        {"0a0D\n00ff", std::string("\x0A\x0D\x00\xFF", 4)},
        {"", ""},
        {"zz --", ""},
    };
    for (const Case& c : cases) {
        char out[16];
        // The fill value makes a write past the returned count visible.
        std::memset(out, 0x7E, sizeof out);
        const int32_t n = Char2Hex(c.text, out);
        EXPECT_EQ(std::string(out, n), c.bytes) << c.text;
        EXPECT_EQ(out[n], 0x7E) << c.text;  // no terminating zero, nothing past n
    }
    char out[4];
    EXPECT_EQ(Char2Hex(nullptr, out), 0);
    EXPECT_EQ(Char2Hex("55", nullptr), 0);
}

TEST(HexText, HexStrFilter) {
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(HexStrFilter("0x1F, zz", out), out);
    // The digits are kept in order and the rest is dropped, again with the 0 of 0x. The # after
    // them shows that no terminating zero is written, so the caller has to know the length.
    EXPECT_EQ(std::string(out, 4), "01F#");
    EXPECT_EQ(HexStrFilter(nullptr, out), nullptr);
    EXPECT_EQ(HexStrFilter("1", nullptr), nullptr);
}

TEST(HexText, CombineHexChar) {
    struct Case {
        char high, low;
        uint8_t value;
    };
    // Upper and lower case digits are equal, and a character that is no hex digit counts as 0 in
    // its own nibble: G and 7 give 07, 1 and a space give 10.
    const Case cases[] = {{'f', 'F', 0xFF}, {'G', '7', 0x07}, {'1', ' ', 0x10}, {'A', 'a', 0xAA}, {'0', '9', 0x09}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint8_t>(CombineHexChar(c.high, c.low)), c.value) << c.high << c.low;
}

}  // namespace
