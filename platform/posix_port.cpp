// Serial ports for POSIX (Linux): opening and holding a port, its line
// settings and time-outs, its queues and its state.
#include "posix_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "posix_line.h"
#include "posix_names.h"

namespace posix_layer {

Port::~Port() {
    // TIOCEXCL is lifted only where this port set it. A UART's flag
    // goes with its last close, but not while another descriptor (root
    // opens past the flag) still has the device. On a pseudo-terminal
    // the flag was never set here: clearing it would lift a hold of
    // another program's.
    if (!pseudoTerminal) ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
}

}  // namespace posix_layer

namespace {

using posix_layer::errorOf;
using posix_layer::fail;
using posix_layer::failWithErrno;
using posix_layer::ioctlUnsupported;
using posix_layer::onPort;
using posix_layer::Port;

// Unix98 slaves (majors 136-143), /dev/ptmx masters (5, 2), and the old BSD
// masters (2) and slaves (3).
bool isPseudoTerminal(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned int maj = major(st.st_rdev);
    return (maj >= 136 && maj <= 143) || (maj == 5 && minor(st.st_rdev) == 2) || maj == 2 ||
           maj == 3;
}

}  // namespace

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
