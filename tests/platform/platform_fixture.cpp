/*
 * Plays the device on a pseudo-terminal's master, while the layer under test opens the slave by
 * its path. Trouble is recorded as a test failure and does not throw. openKitPort builds on
 * openPort and keeps the port in a Handle until the line and time-outs are set, then passes it to
 * the caller, who must close it.
 */
#include "platform_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "posix_names.h"

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // The slave can be opened only after grantpt and unlockpt, so both come before its name is
    // read.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0)
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() { hangUp(); }

void PseudoTerminal::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A failed ASSERT leaves only send(); the calling test goes on.
        ASSERT_GT(n, 0) << std::strerror(errno);
        done += static_cast<size_t>(n);
    }
}

std::string PseudoTerminal::receive(size_t count, int timeoutMs) {
    std::string got;
    const Stopwatch watch;
    while (got.size() < count) {
        // Taken anew each round, so timeoutMs bounds the whole wait and not the gap between
        // pieces.
        const long long left = timeoutMs - watch.ms();
        pollfd p{master_, POLLIN, 0};
        if (left <= 0) break;
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        // Never reads past count: later bytes stay in the terminal for the next call.
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        // On Linux the read fails once no one has the slave open; what came before is still
        // returned.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

void PseudoTerminal::hangUp() {
    if (master_ >= 0) close(master_);
    // Lets the destructor follow an explicit hangUp() without closing a descriptor number since
    // reused.
    master_ = -1;
}

void Handle::reset(HANDLE handle) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
}

HANDLE openPort(const std::string& path, DWORD flags) {
    // The check needs the translated path, since a COM name shows its device only there;
    // CreateFileA still gets the name as given.
    const std::string opened = posix_layer::portPath(path);
    for (const char* machinePort : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"}) {
        if (opened.compare(0, std::strlen(machinePort), machinePort) == 0) {
            ADD_FAILURE() << path << " would open " << opened << ", a port of the machine";
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

HANDLE openKitPort(const std::string& path, COMMTIMEOUTS timeouts, DWORD flags) {
    Handle port(openPort(path, flags));
    if (!port.valid()) {
        ADD_FAILURE() << "CreateFileA(" << path << ") failed: " << GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    DCB line = kitLine();
    if (!SetCommState(port.get(), &line) || !SetCommTimeouts(port.get(), &timeouts)) {
        ADD_FAILURE() << "setting up " << path << " failed: " << GetLastError();
        // The Handle closes the port on this return, after GetLastError has been read.
        return INVALID_HANDLE_VALUE;
    }
    return port.release();
}

std::string lineDifferences(const termios& expected, const termios& actual) {
    std::ostringstream out;
    // Stays in force for the whole stream, so the c_cc index is octal too: element 10 prints as
    // c_cc[12].
    out << std::oct;
    const auto field = [&](const char* name, unsigned long a, unsigned long b) {
        if (a != b) out << name << " " << a << " / " << b << ", ";
    };
    field("c_iflag", expected.c_iflag, actual.c_iflag);
    field("c_oflag", expected.c_oflag, actual.c_oflag);
    field("c_cflag", expected.c_cflag, actual.c_cflag);
    field("c_lflag", expected.c_lflag, actual.c_lflag);
    field("input speed", cfgetispeed(&expected), cfgetispeed(&actual));
    field("output speed", cfgetospeed(&expected), cfgetospeed(&actual));
    for (size_t i = 0; i < NCCS; ++i)
        if (expected.c_cc[i] != actual.c_cc[i]) out << "c_cc[" << i << "], ";
    return out.str();
}
