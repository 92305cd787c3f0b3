// Line settings for POSIX (Linux): a DCB as termios and modem lines, set and
// judged through a line driver, and a line read back as a DCB.
#include "posix_line.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "posix_handles.h"

namespace posix_layer {

namespace {

struct BaudRate {
    DWORD baud;
    speed_t code;
};
constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

const BaudRate* baudRateOf(DWORD baud) {
    for (const BaudRate& r : kBaudRates)
        if (r.baud == baud) return &r;
    return nullptr;
}

DWORD baudOf(speed_t code) {
    for (const BaudRate& r : kBaudRates)
        if (r.code == code) return r.baud;
    return 0;
}

constexpr tcflag_t kSizeBits[] = {CS5, CS6, CS7, CS8};  // ByteSize 5..8
constexpr tcflag_t kParityBits[] = {
    0,                         // NOPARITY
    PARENB | PARODD,           // ODDPARITY
    PARENB,                    // EVENPARITY
    PARENB | PARODD | CMSPAR,  // MARKPARITY
    PARENB | CMSPAR,           // SPACEPARITY
};
constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;

// Besides the bits a DCB decides, the raw mode that a read-back must find
// as it was written.
constexpr tcflag_t kInputMask =
    kLineInputBits | IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL;
constexpr tcflag_t kOutputMask = OPOST;
constexpr tcflag_t kLocalMask = ECHO | ECHONL | ICANON | ISIG | IEXTEN;

// The line `settings` ask for, made from `t` as read from the device.
termios termiosFor(termios t, const LineSettings& settings) {
    cfmakeraw(&t);
    cfsetispeed(&t, settings.speed);
    cfsetospeed(&t, settings.speed);
    t.c_cflag = (t.c_cflag & ~kLineControlBits) | settings.control;
    t.c_iflag = (t.c_iflag & ~kLineInputBits) | settings.input;
    // With VMIN 0 a read of an empty line returns 0, the same as after a
    // hang-up. With VMIN 1 on a non-blocking descriptor it fails with
    // EAGAIN instead, and 0 means only that the line is gone. The time-outs
    // are this layer's own; the driver's timer stays off.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// A pseudo-terminal carries bytes, not frames: Linux drops PARENB on it, so
// its parity bits are not held against it.
bool holdsAsAsked(const termios& asked, const termios& got, bool pseudoTerminal) {
    const tcflag_t control = pseudoTerminal ? kLineControlBits & ~kParityMask : kLineControlBits;
    return (asked.c_cflag & control) == (got.c_cflag & control) &&
           (asked.c_iflag & kInputMask) == (got.c_iflag & kInputMask) &&
           (asked.c_oflag & kOutputMask) == (got.c_oflag & kOutputMask) &&
           (asked.c_lflag & kLocalMask) == (got.c_lflag & kLocalMask) &&
           asked.c_cc[VMIN] == got.c_cc[VMIN] && asked.c_cc[VTIME] == got.c_cc[VTIME] &&
           cfgetispeed(&asked) == cfgetispeed(&got) && cfgetospeed(&asked) == cfgetospeed(&got);
}

class SystemDriver final : public LineDriver {
public:
    int getAttributes(int fd, termios& t) override { return tcgetattr(fd, &t); }
    int setAttributes(int fd, const termios& t) override { return tcsetattr(fd, TCSANOW, &t); }
    int setModemLines(int fd, unsigned long request, int lines) override {
        return ioctl(fd, request, &lines);
    }
};

}  // namespace

std::optional<LineSettings> lineSettings(const DCB& dcb) {
    const BaudRate* rate = baudRateOf(dcb.BaudRate);
    if (!rate || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY) return std::nullopt;
    // One and a half stop bits go only with five data bits, two only with
    // more: the combinations a 16550 can frame, and all that Windows takes.
    const bool framed = dcb.StopBits == ONESTOPBIT ||
                        (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize == 5) ||
                        (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize != 5);
    if (!framed) return std::nullopt;
    // Linux has no DSR flow control and no RTS toggling.
    if (dcb.fOutxDsrFlow || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE ||
        dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        return std::nullopt;

    const bool rtsHandshake = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    LineSettings settings{};
    settings.speed = rate->code;
    settings.control = kSizeBits[dcb.ByteSize - 5] | kParityBits[dcb.Parity] | CREAD | CLOCAL;
    // On five data bits the UART turns CSTOPB into one and a half stop bits.
    if (dcb.StopBits != ONESTOPBIT) settings.control |= CSTOPB;
    if (dcb.fOutxCtsFlow || rtsHandshake) settings.control |= CRTSCTS;
    settings.input = (dcb.fParity ? INPCK : 0) | (dcb.fOutX ? IXON : 0) | (dcb.fInX ? IXOFF : 0);
    settings.dtr = dcb.fDtrControl == DTR_CONTROL_ENABLE ? ModemLine::Raised : ModemLine::Lowered;
    settings.rts = rtsHandshake                              ? ModemLine::Untouched
                   : dcb.fRtsControl == RTS_CONTROL_ENABLE ? ModemLine::Raised
                                                           : ModemLine::Lowered;
    return settings;
}

DCB dcbOf(const termios& t) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baudOf(cfgetospeed(&t));
    dcb.fBinary = 1;
    dcb.fParity = (t.c_iflag & INPCK) != 0;
    dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    dcb.fOutX = (t.c_iflag & IXON) != 0;
    dcb.fInX = (t.c_iflag & IXOFF) != 0;
    const tcflag_t size = t.c_cflag & CSIZE;
    dcb.ByteSize = static_cast<BYTE>(
        5 + (std::find(std::begin(kSizeBits), std::end(kSizeBits), size) - std::begin(kSizeBits)));
    const tcflag_t parity = t.c_cflag & kParityMask;
    // PARODD or CMSPAR without PARENB is still no parity.
    const auto found = std::find(std::begin(kParityBits), std::end(kParityBits), parity);
    dcb.Parity = (parity & PARENB) && found != std::end(kParityBits)
                     ? static_cast<BYTE>(found - std::begin(kParityBits))
                     : static_cast<BYTE>(NOPARITY);
    dcb.StopBits = !(t.c_cflag & CSTOPB) ? ONESTOPBIT : size == CS5 ? ONE5STOPBITS : TWOSTOPBITS;
    return dcb;
}

LineDriver& systemDriver() {
    static SystemDriver driver;
    return driver;
}

DWORD setLine(int fd, bool pseudoTerminal, const DCB& dcb, LineDriver& driver) {
    const std::optional<LineSettings> settings = lineSettings(dcb);
    if (!settings) return ERROR_INVALID_PARAMETER;
    termios before;
    if (driver.getAttributes(fd, before) != 0) return errorOf(errno);
    const termios asked = termiosFor(before, *settings);

    // From the write on, a failure puts back the settings read before: a
    // UART that cannot run at the rate asked (a 16550 at 500000 baud) must
    // not be left raw at whatever rate its driver kept.
    const auto putBack = [&](DWORD error) {
        driver.setAttributes(fd, before);  // the first failure is the one reported
        return error;
    };
    // glibc reads the settings back itself and answers EINVAL when the
    // device silently dropped one (a pseudo-terminal drops PARENB) and
    // nothing else changed. The read-back below is the judge of that case.
    if (driver.setAttributes(fd, asked) != 0 && errno != EINVAL) return putBack(errorOf(errno));
    termios got;
    if (driver.getAttributes(fd, got) != 0) return putBack(errorOf(errno));
    if (!holdsAsAsked(asked, got, pseudoTerminal)) return putBack(ERROR_INVALID_PARAMETER);

    const struct {
        int line;
        ModemLine level;
    } modemLines[] = {{TIOCM_DTR, settings->dtr}, {TIOCM_RTS, settings->rts}};
    for (const auto& m : modemLines) {
        if (m.level == ModemLine::Untouched) continue;
        const unsigned long request = m.level == ModemLine::Raised ? TIOCMBIS : TIOCMBIC;
        if (driver.setModemLines(fd, request, m.line) != 0 && !ioctlUnsupported())
            return putBack(errorOf(errno));
    }
    return ERROR_SUCCESS;
}

}  // namespace posix_layer
