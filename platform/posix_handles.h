// Internal to the POSIX layer: the last error, the errno mapping, and the
// registry of live handles that every call of the layer looks its objects up
// in.
//
// A HANDLE is the address of an object of ours, kept alive by a registry of
// the live handles: a call on a closed or foreign handle then fails with
// ERROR_INVALID_HANDLE instead of touching freed memory, and a call running
// in one thread keeps its object until it returns, even if another thread
// closes the handle meanwhile.
#pragma once

#include <memory>

#include "win32_api.h"

namespace posix_layer {

// Sets the last error to `error` and returns FALSE.
BOOL fail(DWORD error);

// The Windows error for errno value `posixError`; ERROR_GEN_FAILURE for one
// with no mapping.
DWORD errorOf(int posixError);

// fail() with the error errno maps to.
BOOL failWithErrno();

// Device ioctls that a pseudo-terminal or a plain terminal does not know
// (modem lines, exclusivity) answer ENOTTY or EINVAL; that is not an error.
bool ioctlUnsupported();

// What a handle stands for.
struct Object {
    virtual ~Object() = default;
};

// Registers `object` and returns its handle.
HANDLE addObject(std::shared_ptr<Object> object);

// The live object behind `handle`, or null; the last error is left alone.
std::shared_ptr<Object> findObject(HANDLE handle);

// The live object of type T behind `handle`, or null with
// ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> lookUp(HANDLE handle) {
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(findObject(handle));
    if (!object) fail(ERROR_INVALID_HANDLE);
    return object;
}

// Signals the event behind `handle`, if it is one; the last error is left
// alone.
void signalEvent(HANDLE handle);

}  // namespace posix_layer
