// Internal to the POSIX layer: what SetCommState asks of a terminal line for
// a DCB, the driver calls it makes to get there, and the DCB GetCommState
// reads back from a line. Kept apart because a
// pseudo-terminal shows none of what matters most on a real adapter: it
// drops the parity bit, has no modem lines and keeps any speed. Here the
// translation can be checked bit by bit, and the calls watched, or played by
// a stand-in for a driver that refuses what a real UART refuses.
#pragma once

#include <termios.h>

#include <optional>

#include "win32_api.h"

namespace posix_layer {

// How a modem line is left.
enum class ModemLine {
    Lowered,
    Raised,
    Untouched,  // moved by the driver itself (RTS under RTS/CTS handshake)
};

// What a DCB asks of the line.
struct LineSettings {
    speed_t speed;     // both directions
    tcflag_t control;  // exactly the c_cflag bits of kLineControlBits that are set
    tcflag_t input;    // exactly the c_iflag bits of kLineInputBits that are set
    ModemLine dtr;
    ModemLine rts;
};

// The c_cflag and c_iflag bits a DCB decides; every other bit is raw mode's.
constexpr tcflag_t kLineControlBits =
    CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CREAD | CLOCAL | CRTSCTS | HUPCL;
constexpr tcflag_t kLineInputBits = INPCK | IXON | IXOFF;

// The settings for `dcb`; none when it asks for what this layer cannot do
// (a rate outside the standard ones, 5 to 8 data bits, a parity or stop-bit
// code it does not know, a framing no UART makes, DSR flow control, DTR
// handshake, RTS toggling). Decided from the DCB alone, before anything on
// the line changes, as Windows does.
std::optional<LineSettings> lineSettings(const DCB& dcb);

// The DCB that the line `t` stands for, as GetCommState reports it: the
// rate (0 for one outside the standard ones), data bits, parity (parity bits
// without PARENB are no parity), stop bits, parity checking and flow
// control, fBinary set and every other field 0. The modem-line modes, which
// termios does not hold, are left to the caller.
DCB dcbOf(const termios& t);

// The calls that set a line, as the C library makes them: 0 on success, -1
// with errno set on failure.
class LineDriver {
public:
    virtual int getAttributes(int fd, termios& t) = 0;        // tcgetattr
    virtual int setAttributes(int fd, const termios& t) = 0;  // tcsetattr, TCSANOW
    // ioctl(fd, request, &lines): request TIOCMBIS raises, TIOCMBIC lowers
    // the lines of `lines` (TIOCM_DTR, TIOCM_RTS).
    virtual int setModemLines(int fd, unsigned long request, int lines) = 0;

protected:
    ~LineDriver() = default;
};

// The system's own calls, which SetCommState uses.
LineDriver& systemDriver();

// Sets the line of `fd` to `dcb` through `driver`, as SetCommState does:
// the settings are written, read back and judged (on a pseudo-terminal its
// parity bits excused), then DTR and RTS are set where the device has them.
// ERROR_SUCCESS, or the error to report: ERROR_INVALID_PARAMETER when the
// DCB is refused or the device does not hold what was written, otherwise
// the mapped errno. On any failure after the settings were written, the
// settings read before are written back first.
DWORD setLine(int fd, bool pseudoTerminal, const DCB& dcb, LineDriver& driver);

}  // namespace posix_layer
