// What the platform tests share: a pseudo-terminal standing in for the
// device, the kit's line settings, and a handle that closes itself.
#pragma once

#include <termios.h>

#include <chrono>
#include <string>

#include "kit_line.h"
#include "win32_api.h"

// A pseudo-terminal whose master the test holds as the device; the layer
// under test opens the slave by its path.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    // Termios calls on the master reach the slave's settings.
    int master() const { return master_; }

    // The device sends: every byte is written to the master.
    void send(const std::string& bytes);
    // What the device received: up to `count` bytes, waiting at most
    // `timeoutMs` for them.
    std::string receive(size_t count, int timeoutMs);
    // The device goes away: the master is closed.
    void hangUp();

private:
    int master_ = -1;
    std::string slavePath_;
};

// Closes the handle it holds when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE);
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

// The kit's time-outs: a read ends 1 s after the last byte.
constexpr COMMTIMEOUTS kKitTimeouts = {1000, 500, 5000, 500, 2000};

// CreateFileA on `path`, as the kit calls it. A name that would open one of
// the machine's own serial ports (ttyS*, ttyUSB*, ttyACM*) is not tried: the
// suites use only their own pseudo-terminals and paths that do not exist.
HANDLE openPort(const std::string& path, DWORD flags = 0);

// CreateFileA, SetCommState with the kit's line and SetCommTimeouts;
// an invalid handle (and a test failure) when any of them fails.
HANDLE openKitPort(const std::string& path, COMMTIMEOUTS timeouts = kKitTimeouts, DWORD flags = 0);

// The fields in which two line settings differ ("c_cflag 4275 / 6275, ..."),
// empty when they hold the same line.
std::string lineDifferences(const termios& expected, const termios& actual);

// Milliseconds since it was made.
class Stopwatch {
public:
    long long ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
