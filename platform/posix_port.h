// Internal to the POSIX layer: the object behind a port's handle, which the
// port's own calls and its reads and writes share.
#pragma once

#include <memory>

#include "posix_handles.h"
#include "win32_api.h"

namespace posix_layer {

// An open port: its descriptor, held exclusively until the object goes, and
// what the port's calls have recorded on it.
struct Port final : Object {
    Port(int fd, bool overlapped, bool pseudoTerminal)
        : fd(fd), overlapped(overlapped), pseudoTerminal(pseudoTerminal) {}
    ~Port() override;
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

}  // namespace posix_layer
