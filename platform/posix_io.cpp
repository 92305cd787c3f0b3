// Reads and writes for POSIX (Linux): transfers timed as COMMTIMEOUTS asks,
// on the monotonic clock, and the completion of an OVERLAPPED.
#include "win32_api.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>

#include "posix_port.h"

namespace {

using posix_layer::errorOf;
using posix_layer::fail;
using posix_layer::lookUp;
using posix_layer::onPort;
using posix_layer::Port;

// A hang-up seen by poll is a line that is gone, as errorOf maps EIO.
constexpr DWORD kLineGone = ERROR_DEVICE_NOT_CONNECTED;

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
    // With VMIN 1 (see termiosFor, posix_line.cpp) a terminal reads 0 only once hung up.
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
