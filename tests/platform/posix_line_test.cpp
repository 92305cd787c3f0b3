// What SetCommState asks of a line, bit by bit, the driver calls it makes,
// and what GetCommState reads back: what a pseudo-terminal cannot show
// (parity, modem lines, a UART that keeps its own rate).
#include "posix_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit_line.h"
#include "platform_fixture.h"

namespace posix_layer {
void PrintTo(ModemLine line, std::ostream* out) {
    *out << (line == ModemLine::Lowered ? "lowered" : line == ModemLine::Raised ? "raised" : "untouched");
}
}  // namespace posix_layer

namespace {

using posix_layer::ModemLine;

// The parity codes and stop-bit codes by name, for the table below.
constexpr BYTE N = NOPARITY, O = ODDPARITY, E = EVENPARITY, M = MARKPARITY, S = SPACEPARITY;
constexpr BYTE One = ONESTOPBIT, OneHalf = ONE5STOPBITS, Two = TWOSTOPBITS;
constexpr ModemLine Low = ModemLine::Lowered, High = ModemLine::Raised,
                    Driver = ModemLine::Untouched;
constexpr tcflag_t kOn = CREAD | CLOCAL;  // every line: the receiver on, no modem control

TEST(LineSettings, EachDcbAsksForItsControlBitsAndModemLines) {
    struct Case {
        DWORD baud;
        BYTE byteSize, parity, stopBits;
        BYTE dtrControl, rtsControl;
        speed_t speed;
        tcflag_t control;
        ModemLine dtr, rts;
    };
    const Case cases[] = {
        // The kit's line: 8E2, DTR and RTS held off.
        {500000, 8, E, Two, 0, 0, B500000, CS8 | PARENB | CSTOPB | kOn, Low, Low},
        // Each parity: even is PARENB alone, odd adds PARODD; mark and space
        // are sticky parity (CMSPAR), PARODD making the bit 1.
        {9600, 8, N, One, 0, 0, B9600, CS8 | kOn, Low, Low},
        {9600, 8, O, One, 0, 0, B9600, CS8 | PARENB | PARODD | kOn, Low, Low},
        {9600, 8, E, One, 0, 0, B9600, CS8 | PARENB | kOn, Low, Low},
        {9600, 8, M, One, 0, 0, B9600, CS8 | PARENB | PARODD | CMSPAR | kOn, Low, Low},
        {9600, 8, S, One, 0, 0, B9600, CS8 | PARENB | CMSPAR | kOn, Low, Low},
        // Each data-bit count and stop-bit code; 1.5 stop bits are CSTOPB on 5.
        {115200, 7, O, Two, 0, 0, B115200, CS7 | PARENB | PARODD | CSTOPB | kOn, Low, Low},
        {115200, 7, E, One, 0, 0, B115200, CS7 | PARENB | kOn, Low, Low},
        {4800, 6, M, Two, 0, 0, B4800, CS6 | PARENB | PARODD | CMSPAR | CSTOPB | kOn, Low, Low},
        {4800, 6, N, One, 0, 0, B4800, CS6 | kOn, Low, Low},
        {50, 5, S, OneHalf, 0, 0, B50, CS5 | PARENB | CMSPAR | CSTOPB | kOn, Low, Low},
        {50, 5, E, One, 0, 0, B50, CS5 | PARENB | kOn, Low, Low},
        {4000000, 8, N, Two, 0, 0, B4000000, CS8 | CSTOPB | kOn, Low, Low},
        // The modem lines: each held as asked; under RTS handshake the
        // driver moves RTS and CTS is watched.
        {500000, 8, E, Two, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, B500000,
         CS8 | PARENB | CSTOPB | kOn, High, High},
        {500000, 8, E, Two, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE, B500000,
         CS8 | PARENB | CSTOPB | kOn, High, Low},
        {500000, 8, E, Two, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE, B500000,
         CS8 | PARENB | CSTOPB | kOn, Low, High},
        {500000, 8, E, Two, DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE, B500000,
         CS8 | PARENB | CSTOPB | CRTSCTS | kOn, Low, Driver},
    };
    for (const Case& c : cases) {
        const DCB dcb = lineOf(c.baud, c.byteSize, c.parity, c.stopBits, c.dtrControl, c.rtsControl);
        SCOPED_TRACE(::testing::Message() << c.baud << " " << int(c.byteSize) << " parity " << int(c.parity)
                                          << " stop " << int(c.stopBits) << " DTR " << int(c.dtrControl)
                                          << " RTS " << int(c.rtsControl));
        const std::optional<posix_layer::LineSettings> s = posix_layer::lineSettings(dcb);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->speed, c.speed);
        EXPECT_EQ(s->control, c.control) << std::oct << s->control << " / " << c.control;
        EXPECT_EQ(s->input, 0u);
        EXPECT_EQ(s->dtr, c.dtr);
        EXPECT_EQ(s->rts, c.rts);
    }
}

// The kit's line with parity checked and every flow control it can have.
DCB checkedKitLine() {
    DCB dcb = kitLine();
    dcb.fParity = 1;
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.fOutxCtsFlow = 1;
    return dcb;
}

TEST(LineSettings, ChecksAndFlowControlAskForTheirInputBits) {
    const std::optional<posix_layer::LineSettings> s = posix_layer::lineSettings(checkedKitLine());
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->input, static_cast<tcflag_t>(INPCK | IXON | IXOFF));
    EXPECT_EQ(s->control, static_cast<tcflag_t>(CS8 | PARENB | CSTOPB | CRTSCTS | kOn));
    EXPECT_EQ(s->rts, Low);
}

using ModemCall = std::pair<unsigned long, int>;  // TIOCMBIS or TIOCMBIC, the lines
using ModemCalls = std::vector<ModemCall>;
const ModemCall kDtrLowered{TIOCMBIC, TIOCM_DTR}, kDtrRaised{TIOCMBIS, TIOCM_DTR};
const ModemCall kRtsLowered{TIOCMBIC, TIOCM_RTS}, kRtsRaised{TIOCMBIS, TIOCM_RTS};

// A UART's driver as SetCommState meets it: it holds a line, as a real one
// holds what it can, and records what it is asked. It can be told to keep
// its own rate (a 16550 at 500000 baud) or to fail one call.
class StandInUart final : public posix_layer::LineDriver {
public:
    StandInUart() {
        // A terminal's cooked defaults at 9600 baud.
        held.c_iflag = ICRNL | IXON;
        held.c_oflag = OPOST | ONLCR;
        held.c_cflag = CS8 | CREAD | HUPCL;
        held.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        held.c_cc[VMIN] = 1;
        cfsetispeed(&held, B9600);
        cfsetospeed(&held, B9600);
    }

    int getAttributes(int, termios& t) override {
        if (++reads == failRead) return failWith(EIO);
        t = held;
        return 0;
    }
    int setAttributes(int, const termios& t) override {
        written.push_back(t);
        termios next = t;
        if (keepsItsRate) {
            cfsetispeed(&next, cfgetispeed(&held));
            cfsetospeed(&next, cfgetospeed(&held));
        }
        held = next;
        return 0;
    }
    int setModemLines(int, unsigned long request, int lines) override {
        modemCalls.emplace_back(request, lines);
        return modemCalls.size() == failModemCall ? failWith(EIO) : 0;
    }

    termios held{};
    bool keepsItsRate = false;
    int failRead = 0;             // which getAttributes fails (1: the first), 0 none
    size_t failModemCall = 0;     // which setModemLines fails, 0 none
    int reads = 0;
    std::vector<termios> written;
    ModemCalls modemCalls;

private:
    static int failWith(int error) {
        errno = error;
        return -1;
    }
};

TEST(SetLine, KitLineReachesAUartWhole) {
    StandInUart uart;
    ASSERT_EQ(posix_layer::setLine(3, false, kitLine(), uart), ERROR_SUCCESS);
    ASSERT_EQ(uart.written.size(), 1u);
    const termios& t = uart.held;
    EXPECT_EQ(t.c_cflag & posix_layer::kLineControlBits,
              static_cast<tcflag_t>(CS8 | PARENB | CSTOPB | CREAD | CLOCAL));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B500000));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B500000));
    EXPECT_EQ(t.c_iflag & (posix_layer::kLineInputBits | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(uart.modemCalls, (ModemCalls{kDtrLowered, kRtsLowered}));
}

TEST(SetLine, ModemLinesAreSetAsAsked) {
    struct Case {
        BYTE dtrControl, rtsControl;
        ModemCalls calls;
    };
    const Case cases[] = {
        {DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, {kDtrLowered, kRtsLowered}},
        {DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, {kDtrRaised, kRtsRaised}},
        {DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE, {kDtrRaised, kRtsLowered}},
        {DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE, {kDtrLowered}},  // RTS is the driver's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "DTR " << int(c.dtrControl) << ", RTS " << int(c.rtsControl));
        StandInUart uart;
        const DCB dcb =
            lineOf(kKitBaudRate, 8, EVENPARITY, TWOSTOPBITS, c.dtrControl, c.rtsControl);
        EXPECT_EQ(posix_layer::setLine(3, false, dcb, uart), ERROR_SUCCESS);
        EXPECT_EQ(uart.modemCalls, c.calls);
    }
}

// A DCB the layer cannot do is refused before the line is touched.
TEST(SetLine, RefusedDcbLeavesTheDriverAlone) {
    StandInUart uart;
    EXPECT_EQ(posix_layer::setLine(3, false, lineOf(12345, 8, EVENPARITY, TWOSTOPBITS), uart), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(uart.reads, 0);
    EXPECT_TRUE(uart.written.empty());
    EXPECT_TRUE(uart.modemCalls.empty());
}

// Windows checks a DCB before it changes anything; here a refusal that only
// the device can give comes after the write, which is then undone.
TEST(SetLine, FailureAfterTheWritePutsTheLineBack) {
    struct Case {
        const char* what;
        bool keepsItsRate;
        int failRead;
        size_t failModemCall;
        DWORD error;
        size_t modemCalls;
    };
    const Case cases[] = {
        {"the UART keeps its rate", true, 0, 0, ERROR_INVALID_PARAMETER, 0},
        {"the read-back fails", false, 2, 0, ERROR_DEVICE_NOT_CONNECTED, 0},
        {"DTR fails", false, 0, 1, ERROR_DEVICE_NOT_CONNECTED, 1},
        {"RTS fails", false, 0, 2, ERROR_DEVICE_NOT_CONNECTED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInUart uart;
        uart.keepsItsRate = c.keepsItsRate;
        uart.failRead = c.failRead;
        uart.failModemCall = c.failModemCall;
        const termios before = uart.held;
        EXPECT_EQ(posix_layer::setLine(3, false, kitLine(), uart), c.error);
        EXPECT_EQ(uart.modemCalls.size(), c.modemCalls);
        // The kit's line went out, then what was there before.
        ASSERT_EQ(uart.written.size(), 2u);
        EXPECT_EQ(cfgetospeed(&uart.written[0]), static_cast<speed_t>(B500000));
        EXPECT_EQ(lineDifferences(before, uart.written[1]), "");
        EXPECT_EQ(lineDifferences(before, uart.held), "");
    }
}

// What GetCommState reports of a line, read from what a UART holds: a
// pseudo-terminal holds neither parity nor fewer than 8 data bits.
TEST(DcbOf, LineHeldByAUartReadsBackAsItsDcb) {
    const DCB lines[] = {
        kitLine(),
        lineOf(9600, 8, N, One),
        lineOf(9600, 8, O, One),
        lineOf(115200, 7, M, Two),
        lineOf(4800, 6, S, One),
        lineOf(50, 5, E, OneHalf),
        lineOf(4000000, 5, N, One),
        checkedKitLine(),
    };
    for (const DCB& asked : lines) {
        SCOPED_TRACE(::testing::Message() << asked.BaudRate << " " << int(asked.ByteSize) << " parity "
                                          << int(asked.Parity) << " stop " << int(asked.StopBits)
                                          << (asked.fParity ? ", checked" : ""));
        StandInUart uart;
        ASSERT_EQ(posix_layer::setLine(3, false, asked, uart), ERROR_SUCCESS);
        const DCB back = posix_layer::dcbOf(uart.held);
        EXPECT_EQ(back.DCBlength, sizeof back);
        EXPECT_EQ(back.BaudRate, asked.BaudRate);
        EXPECT_EQ(back.ByteSize, asked.ByteSize);
        EXPECT_EQ(back.Parity, asked.Parity);
        EXPECT_EQ(back.StopBits, asked.StopBits);
        EXPECT_EQ(back.fBinary, 1u);
        EXPECT_EQ(back.fParity, asked.fParity);
        EXPECT_EQ(back.fOutX, asked.fOutX);
        EXPECT_EQ(back.fInX, asked.fInX);
        EXPECT_EQ(back.fOutxCtsFlow, asked.fOutxCtsFlow);
        // Left to GetCommState, which records them.
        EXPECT_EQ(back.fDtrControl, 0u);
        EXPECT_EQ(back.fRtsControl, 0u);
    }
}

TEST(DcbOf, ParityBitsWithoutParenbAreNoParity) {
    StandInUart uart;
    termios t = uart.held;
    for (const tcflag_t bits : {tcflag_t(PARODD), tcflag_t(CMSPAR), tcflag_t(PARODD | CMSPAR)}) {
        SCOPED_TRACE(::testing::Message() << std::oct << bits);
        t.c_cflag = (uart.held.c_cflag & ~(PARENB | PARODD | CMSPAR)) | bits;
        EXPECT_EQ(posix_layer::dcbOf(t).Parity, N);
    }
}

// The system's calls, recorded on their way to a real device.
class RecordingDriver final : public posix_layer::LineDriver {
public:
    int getAttributes(int fd, termios& t) override {
        return posix_layer::systemDriver().getAttributes(fd, t);
    }
    int setAttributes(int fd, const termios& t) override {
        return posix_layer::systemDriver().setAttributes(fd, t);
    }
    int setModemLines(int fd, unsigned long request, int lines) override {
        calls.emplace_back(request, lines);
        return posix_layer::systemDriver().setModemLines(fd, request, lines);
    }
    ModemCalls calls;
};

// A pseudo-terminal has no modem lines and refuses the calls; the layer
// asks all the same, as it must of an adapter whose DTR resets the board.
TEST(SetLine, PseudoTerminalIsAskedToLowerDtrAndRts) {
    PseudoTerminal pty;
    const int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    RecordingDriver driver;
    EXPECT_EQ(posix_layer::setLine(fd, true, kitLine(), driver), ERROR_SUCCESS);
    EXPECT_EQ(driver.calls, (ModemCalls{kDtrLowered, kRtsLowered}));
    close(fd);
}

}  // namespace
