// Handles, events and the last error for POSIX (Linux): the registry behind
// every HANDLE of the layer, the errno mapping, and CloseHandle.
#include "posix_handles.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace posix_layer {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// One mapping from errno for every call. A line that is gone (the adapter
// unplugged, the far side of a pseudo-terminal closed) shows as EIO, ENXIO,
// ENODEV or EPIPE, or as a hang-up from poll: all of them are
// ERROR_DEVICE_NOT_CONNECTED.
struct ErrnoMapping {
    int posix;
    DWORD windows;
};
constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},       {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, ERROR_PATH_NOT_FOUND}, {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},        {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},         {EISDIR, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_SHARING_VIOLATION},     {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOTTY, ERROR_NOT_SUPPORTED},        {EIO, ERROR_DEVICE_NOT_CONNECTED},
    {ENXIO, ERROR_DEVICE_NOT_CONNECTED},  {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {EPIPE, ERROR_DEVICE_NOT_CONNECTED},
};

class Registry {
public:
    HANDLE add(std::shared_ptr<Object> object) {
        HANDLE handle = object.get();
        std::lock_guard<std::mutex> lock(mutex_);
        live_.emplace(handle, std::move(object));
        return handle;
    }
    std::shared_ptr<Object> find(HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(handle);
        return it == live_.end() ? nullptr : it->second;
    }
    std::shared_ptr<Object> take(HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(handle);
        if (it == live_.end()) return nullptr;
        std::shared_ptr<Object> object = std::move(it->second);
        live_.erase(it);
        return object;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HANDLE, std::shared_ptr<Object>> live_;
};

// Destroyed at exit, which closes the ports a program left open.
Registry& registry() {
    static Registry instance;
    return instance;
}

struct Event final : Object {
    Event(bool manualReset, bool signalled) : manualReset(manualReset), signalled(signalled) {}
    void set(bool state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            signalled = state;
        }
        if (state) wake.notify_all();
    }
    std::mutex mutex;
    std::condition_variable wake;
    const bool manualReset;
    bool signalled;
};

BOOL setEvent(HANDLE handle, bool state) {
    std::shared_ptr<Event> event = lookUp<Event>(handle);
    if (!event) return FALSE;
    event->set(state);
    return TRUE;
}

}  // namespace

BOOL fail(DWORD error) {
    lastError = error;
    return FALSE;
}

DWORD errorOf(int posixError) {
    for (const ErrnoMapping& m : kErrnoMappings)
        if (m.posix == posixError) return m.windows;
    return ERROR_GEN_FAILURE;
}

BOOL failWithErrno() { return fail(errorOf(errno)); }

bool ioctlUnsupported() { return errno == ENOTTY || errno == EINVAL; }

HANDLE addObject(std::shared_ptr<Object> object) { return registry().add(std::move(object)); }

std::shared_ptr<Object> findObject(HANDLE handle) { return registry().find(handle); }

void signalEvent(HANDLE handle) {
    if (std::shared_ptr<Event> event = std::dynamic_pointer_cast<Event>(findObject(handle)))
        event->set(true);
}

}  // namespace posix_layer

using posix_layer::fail;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    return posix_layer::addObject(
        std::make_shared<posix_layer::Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) { return posix_layer::setEvent(event, true); }

BOOL ResetEvent(HANDLE event) { return posix_layer::setEvent(event, false); }

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    std::shared_ptr<posix_layer::Event> event = posix_layer::lookUp<posix_layer::Event>(object);
    if (!event) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(event->mutex);
    const auto isSignalled = [&] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->wake.wait(lock, isSignalled);
    else if (!event->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled))
        return WAIT_TIMEOUT;
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

DWORD GetLastError() { return posix_layer::lastError; }

void SetLastError(DWORD error) { posix_layer::lastError = error; }

BOOL CloseHandle(HANDLE object) {
    // Dropping the registry's reference closes the object, or leaves that to
    // a call still running on it in another thread.
    return posix_layer::registry().take(object) ? TRUE : fail(ERROR_INVALID_HANDLE);
}
