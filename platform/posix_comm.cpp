// Serial ports for POSIX (Linux).
#include "win32_api.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "posix_handles.h"
#include "posix_line.h"
#include "posix_names.h"

namespace {

using posix_layer::errorOf;
using posix_layer::fail;
using posix_layer::failWithErrno;
using posix_layer::ioctlUnsupported;
using posix_layer::lookUp;

// A hang-up seen by poll is a line that is gone, as errorOf maps EIO.
constexpr DWORD kLineGone = ERROR_DEVICE_NOT_CONNECTED;

// ---------------------------------------------------------------- ports

struct Port final : posix_layer::Object {
    Port(int fd, bool overlapped, bool pseudoTerminal)
        : fd(fd), overlapped(overlapped), pseudoTerminal(pseudoTerminal) {}
    ~Port() override {
        // TIOCEXCL is lifted only where this port set it. A UART's flag
        // goes with its last close, but not while another descriptor (root
        // opens past the flag) still has the device. On a pseudo-terminal
        // the flag was never set here: clearing it would lift a hold of
        // another program's.
        if (!pseudoTerminal) ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
        close(fd);
    }
    const int fd;
    // Reads and writes complete before the call returns either way; the
    // flag only records how the port was opened.
    const bool overlapped;
    const bool pseudoTerminal;
    COMMTIMEOUTS timeouts{};
    // The modem-line modes of the last SetCommState, for GetCommState.
    BYTE dtrControl = DTR_CONTROL_DISABLE;
    BYTE rtsControl = RTS_CONTROL_DISABLE;
};

// Runs `call` on the port behind `handle`: FALSE with ERROR_INVALID_HANDLE
// when there is none, or with ERROR_INVALID_PARAMETER when an argument the
// call needs is missing.
template <class Call>
BOOL onPort(HANDLE handle, bool argumentsGiven, Call call) {
    std::shared_ptr<Port> port = lookUp<Port>(handle);
    if (!port) return FALSE;
    if (!argumentsGiven) return fail(ERROR_INVALID_PARAMETER);
    return call(*port);
}

template <class Call>
BOOL onPort(HANDLE handle, Call call) {
    return onPort(handle, true, call);
}

// Unix98 slaves (majors 136-143), /dev/ptmx masters (5, 2), and the old BSD
// masters (2) and slaves (3).
bool isPseudoTerminal(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned int maj = major(st.st_rdev);
    return (maj >= 136 && maj <= 143) || (maj == 5 && minor(st.st_rdev) == 2) || maj == 2 ||
           maj == 3;
}

// ---------------------------------------------------------------- timed transfers

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// A bound of a + b × n milliseconds, as COMMTIMEOUTS states them; none when
// both are 0. Capped where the clock would overflow (decades).
Deadline totalDeadline(DWORD perByte, DWORD constant, DWORD n) {
    if (perByte == 0 && constant == 0) return std::nullopt;
    constexpr uint64_t kLongest = uint64_t(1) << 40;
    const uint64_t ms = std::min<uint64_t>(uint64_t(perByte) * n + constant, kLongest);
    return Clock::now() + std::chrono::milliseconds(ms);
}

Deadline earlier(Deadline a, Deadline b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

enum class Wait { Ready, TimedOut, HungUp };

// Waits for `events` on fd until the deadline (none: for ever), resuming
// after a signal with the time that is left.
Wait waitFor(int fd, short events, Deadline until) {
    for (;;) {
        int ms = -1;
        if (until) {
            const auto left = *until - Clock::now();
            if (left <= Clock::duration::zero()) return Wait::TimedOut;
            // Rounded up: a wait rounded down to 0 ms would spin until the deadline.
            const auto up = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            ms = static_cast<int>(std::min<decltype(up)>(up, INT_MAX));
        }
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Wait::HungUp;  // no way left to wait: the line is given up
        if (n == 0) continue;  // the deadline check above ends it
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::HungUp;
        if (p.revents & events) return Wait::Ready;
    }
}

// How one transfer ends, besides having moved every byte.
struct Plan {
    short event;                                     // POLLIN or POLLOUT
    ssize_t (*move)(int fd, char* bytes, size_t n);  // one read() or write()
    Deadline total;                                  // the total bound
    DWORD intervalMs;                                // 0: none; from the last byte moved
    bool takeWhatIsThere;                            // end as soon as nothing is waiting
    bool endAfterFirstBytes;                         // end as soon as anything came
};

struct Outcome {
    DWORD count;
    DWORD error;  // ERROR_SUCCESS, or why the line failed
};

ssize_t readSome(int fd, char* bytes, size_t n) {
    const ssize_t r = ::read(fd, bytes, n);
    // With VMIN 1 (see termiosFor) a terminal reads 0 only once hung up.
    if (r == 0) errno = EIO;
    return r == 0 ? -1 : r;
}

ssize_t writeSome(int fd, char* bytes, size_t n) {
    const ssize_t r = ::write(fd, bytes, n);
    // Taken as "full", so that the wait for room comes next and not a spin.
    if (r == 0) errno = EAGAIN;
    return r == 0 ? -1 : r;
}

// The descriptor is non-blocking: every wait is a poll bounded by the plan.
// After a hang-up the bytes still buffered are taken before the loss is
// reported. (A pseudo-terminal has none to give: Linux drops what its slave
// has not read yet when the master closes, so a device that answers and
// hangs up at once may have its answer lost.)
Outcome transfer(int fd, char* bytes, DWORD n, const Plan& plan) {
    DWORD done = 0;
    bool hungUp = false;
    Clock::time_point lastByte{};
    while (done < n) {
        const ssize_t r = plan.move(fd, bytes + done, n - done);
        if (r > 0) {
            done += static_cast<DWORD>(r);
            lastByte = Clock::now();
            if (plan.endAfterFirstBytes) break;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {done, errorOf(errno)};
        if (hungUp) return {done, kLineGone};
        if (plan.takeWhatIsThere) break;
        Deadline until = plan.total;
        if (done > 0 && plan.intervalMs != 0)
            until = earlier(until, lastByte + std::chrono::milliseconds(plan.intervalMs));
        const Wait w = waitFor(fd, plan.event, until);
        if (w == Wait::TimedOut) break;
        hungUp = w == Wait::HungUp;
    }
    return {done, ERROR_SUCCESS};
}

// The Windows read time-outs, special cases included.
Plan readPlan(const COMMTIMEOUTS& t, DWORD n) {
    Plan plan{POLLIN, readSome, std::nullopt, 0, false, false};
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
        t.ReadTotalTimeoutConstant == 0) {
        plan.takeWhatIsThere = true;
    } else if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
               t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD) {
        plan.total = totalDeadline(0, t.ReadTotalTimeoutConstant, n);
        plan.endAfterFirstBytes = true;
    } else {
        plan.total = totalDeadline(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, n);
        plan.intervalMs = t.ReadIntervalTimeout;
    }
    return plan;
}

Plan writePlan(const COMMTIMEOUTS& t, DWORD n) {
    return {POLLOUT, writeSome,
            totalDeadline(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, n), 0, false,
            false};
}

// Reports a finished ReadFile or WriteFile: the count, the OVERLAPPED (when
// given) and its event, and the result.
BOOL complete(const Outcome& outcome, LPDWORD count, LPOVERLAPPED overlapped) {
    if (count) *count = outcome.count;
    if (overlapped) {
        overlapped->Internal = outcome.error;
        overlapped->InternalHigh = outcome.count;
        // Signalled on failure too: the operation is over, and a caller
        // that waits on the event anyway must not wait for ever.
        posix_layer::signalEvent(overlapped->hEvent);
    }
    return outcome.error == ERROR_SUCCESS ? TRUE : fail(outcome.error);
}

}  // namespace

// ---------------------------------------------------------------- the calls

HANDLE CreateFileA(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags, HANDLE) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = posix_layer::portPath(name);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    // The lock keeps every other opener through this layer out, root too,
    // whom TIOCEXCL does not stop, and the kernel drops it however the
    // holder ends. TIOCEXCL also keeps out programs that take no lock, but
    // it is set only where it goes with the holder: a UART's flag goes with
    // its last close, a pseudo-terminal's stays while its master is open.
    // There a holder ended by a signal (a program stopped with Ctrl-C) would
    // leave every later open by a non-root user failing with EBUSY.
    // A refused opener must not touch TIOCEXCL: it would lift the holder's
    // hold.
    const bool pseudoTerminal = isPseudoTerminal(fd);
    DWORD error = ERROR_SUCCESS;
    if (!isatty(fd))
        error = ERROR_NOT_SUPPORTED;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : errorOf(errno);
    else if (!pseudoTerminal && ioctl(fd, TIOCEXCL) != 0 && !ioctlUnsupported())
        error = errorOf(errno);
    if (error != ERROR_SUCCESS) {
        close(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return posix_layer::addObject(
        std::make_shared<Port>(fd, (flags & FILE_FLAG_OVERLAPPED) != 0, pseudoTerminal));
}

BOOL SetupComm(HANDLE handle, DWORD, DWORD) {
    return onPort(handle, [](Port&) { return TRUE; });
}

BOOL SetCommState(HANDLE handle, LPDCB dcb) {
    return onPort(handle, dcb != nullptr, [&](Port& port) {
        const DWORD error =
            posix_layer::setLine(port.fd, port.pseudoTerminal, *dcb, posix_layer::systemDriver());
        if (error != ERROR_SUCCESS) return fail(error);
        port.dtrControl = static_cast<BYTE>(dcb->fDtrControl);
        port.rtsControl = static_cast<BYTE>(dcb->fRtsControl);
        return TRUE;
    });
}

BOOL GetCommState(HANDLE handle, LPDCB dcb) {
    return onPort(handle, dcb != nullptr, [&](Port& port) {
        termios t;
        if (tcgetattr(port.fd, &t) != 0) return failWithErrno();
        *dcb = posix_layer::dcbOf(t);
        dcb->fDtrControl = port.dtrControl;
        dcb->fRtsControl = port.rtsControl;
        return TRUE;
    });
}

BOOL SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return onPort(handle, timeouts != nullptr, [&](Port& port) {
        port.timeouts = *timeouts;
        return TRUE;
    });
}

BOOL GetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return onPort(handle, timeouts != nullptr, [&](Port& port) {
        *timeouts = port.timeouts;
        return TRUE;
    });
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    return onPort(handle, [&](Port& port) {
        const bool input = flags & PURGE_RXCLEAR;
        const bool output = flags & PURGE_TXCLEAR;
        if (!input && !output) return TRUE;  // the aborts: no I/O is ever left pending
        const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
        return tcflush(port.fd, queue) == 0 ? TRUE : failWithErrno();
    });
}

BOOL ClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT stat) {
    return onPort(handle, [&](Port& port) {
        if (errors) *errors = 0;
        // Asked with or without a COMSTAT: a line that is gone fails here.
        int waiting = 0;
        if (ioctl(port.fd, FIONREAD, &waiting) != 0) return failWithErrno();
        if (!stat) return TRUE;
        std::memset(stat, 0, sizeof *stat);
        stat->cbInQue = static_cast<DWORD>(waiting);
        if (ioctl(port.fd, TIOCOUTQ, &waiting) == 0) stat->cbOutQue = static_cast<DWORD>(waiting);
        return TRUE;
    });
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    return onPort(handle, buffer || toRead == 0, [&](Port& port) {
        Outcome outcome = transfer(port.fd, static_cast<char*>(buffer), toRead,
                                   readPlan(port.timeouts, toRead));
        // Bytes that came before the line went are delivered; the next read
        // finds the line gone and reports it.
        if (outcome.count > 0) outcome.error = ERROR_SUCCESS;
        return complete(outcome, read, overlapped);
    });
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    return onPort(handle, buffer || toWrite == 0, [&](Port& port) {
        // The plan's mover takes char*; write() only reads through it.
        char* bytes = const_cast<char*>(static_cast<const char*>(buffer));
        return complete(transfer(port.fd, bytes, toWrite, writePlan(port.timeouts, toWrite)),
                        written, overlapped);
    });
}

BOOL GetOverlappedResult(HANDLE port, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL) {
    if (!lookUp<Port>(port)) return FALSE;
    if (!overlapped) return fail(ERROR_INVALID_PARAMETER);
    if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    return overlapped->Internal == ERROR_SUCCESS ? TRUE
                                                 : fail(static_cast<DWORD>(overlapped->Internal));
}

