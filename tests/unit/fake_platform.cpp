/*
 * Implements the serial port, event and console calls of the Win32 API on top of one global
 * Platform object. A test fills in the script, runs the code under test, then reads back the
 * recorded names, arguments and bytes. Reads and writes consume their script from the front, one
 * entry at a time, and a scripted failure puts failError where GetLastError finds it. State
 * carries over from call to call until reset().
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace fake {

namespace {
Platform thePlatform;
// Kept outside Platform, so reset() has to clear it separately.
DWORD lastError = 0;
// Only the addresses matter: they give distinct non-null handles that CloseHandle and
// SetConsoleTextAttribute can compare. All events share one object, so they are counted but cannot
// be told apart.
char portObject, consoleObject, eventObject;
}  // namespace

Platform& platform() { return thePlatform; }
void reset() {
    // Assigns into the same object, so references obtained from platform() stay valid while
    // scripts, callbacks and records return to their defaults.
    thePlatform = Platform();
    lastError = 0;
}
HANDLE portHandle() { return &portObject; }

int Platform::count(const std::string& name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

}  // namespace fake

using fake::thePlatform;

namespace {

BOOL fail() {
    fake::lastError = thePlatform.failError;
    return FALSE;
}

// Records a call that the script may fail.
BOOL called(const char* name, bool failing) {
    // Recorded before the outcome is decided, so count() includes failed calls.
    thePlatform.calls.push_back(name);
    return failing ? fail() : TRUE;
}

// Overlapped I/O that is scripted to stay pending keeps its count in the
// OVERLAPPED for GetOverlappedResult.
BOOL finish(DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    if (overlapped && thePlatform.pendingIo) {
        overlapped->InternalHigh = count;
        fake::lastError = ERROR_IO_PENDING;
        // `done` is not set here; ReadFile and WriteFile have already zeroed it, and the real
        // count waits in InternalHigh.
        return FALSE;
    }
    if (done) *done = count;
    return TRUE;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags,
                   HANDLE) {
    thePlatform.calls.push_back("CreateFileA");
    thePlatform.createName = name;
    thePlatform.createAccess = access;
    thePlatform.createShare = share;
    thePlatform.createDisposition = creation;
    thePlatform.createFlags = flags;
    if (thePlatform.failCreate) {
        fake::lastError = thePlatform.failError;
        // A failed open is signalled by INVALID_HANDLE_VALUE, not by null.
        return INVALID_HANDLE_VALUE;
    }
    return fake::portHandle();
}

BOOL SetupComm(HANDLE, DWORD in, DWORD out) {
    thePlatform.setupIn = in;
    thePlatform.setupOut = out;
    return called("SetupComm", thePlatform.failSetup);
}

BOOL SetCommState(HANDLE, LPDCB dcb) {
    // Stored even if the call is scripted to fail, so dcb shows what was last asked for.
    thePlatform.dcb = *dcb;
    return called("SetCommState", thePlatform.failSetState);
}

BOOL GetCommState(HANDLE, LPDCB dcb) {
    *dcb = thePlatform.dcb;
    return called("GetCommState", false);
}

BOOL SetCommTimeouts(HANDLE, LPCOMMTIMEOUTS timeouts) {
    thePlatform.timeouts = *timeouts;
    return called("SetCommTimeouts", thePlatform.failTimeouts);
}

BOOL GetCommTimeouts(HANDLE, LPCOMMTIMEOUTS timeouts) {
    *timeouts = thePlatform.timeouts;
    return called("GetCommTimeouts", false);
}

BOOL PurgeComm(HANDLE, DWORD flags) {
    thePlatform.purgeFlags = flags;
    return called("PurgeComm", thePlatform.failPurge);
}

BOOL ClearCommError(HANDLE, LPDWORD errors, LPCOMSTAT stat) {
    thePlatform.calls.push_back("ClearCommError");
    if (errors) *errors = 0;
    if (stat) std::memset(stat, 0, sizeof *stat);
    return thePlatform.failClearCommError ? fail() : TRUE;
}

BOOL ReadFile(HANDLE, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    thePlatform.calls.push_back("ReadFile");
    thePlatform.readSizes.push_back(toRead);
    // Runs before the script is looked at, so the callback can still queue or change the data for
    // this very read.
    if (thePlatform.onRead) thePlatform.onRead();
    if (read) *read = 0;
    if (thePlatform.failRead || (thePlatform.failReadsAfterScript && thePlatform.reads.empty())) return fail();
    std::string chunk;
    if (!thePlatform.reads.empty()) {
        // What does not fit stays for the next read, as in a driver's queue.
        std::string& next = thePlatform.reads.front();
        // With 21 bytes queued and 10 asked for, 10 are handed over and 11 stay at the front.
        chunk = next.substr(0, toRead);
        next.erase(0, chunk.size());
        // Popped only once drained, and last, because `next` refers to this entry.
        if (next.empty()) thePlatform.reads.pop_front();
    }
    std::memcpy(buffer, chunk.data(), chunk.size());
    return finish(static_cast<DWORD>(chunk.size()), read, overlapped);
}

BOOL WriteFile(HANDLE, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    thePlatform.calls.push_back("WriteFile");
    if (thePlatform.onWrite) thePlatform.onWrite();
    // The default accepts everything, which is what an empty script means.
    fake::WriteResult result;
    if (!thePlatform.writes.empty()) {
        result = thePlatform.writes.front();
        thePlatform.writes.pop_front();
    }
    if (written) *written = 0;
    if (!result.ok) return fail();
    // A short write: 1011 bytes offered with accept at 500 records and reports 500. A failed write
    // has already returned and adds nothing to `written`.
    const DWORD taken = std::min(toWrite, result.accept);
    thePlatform.written.append(static_cast<const char*>(buffer), taken);
    return finish(taken, written, overlapped);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR name) {
    thePlatform.calls.push_back("CreateEventA");
    thePlatform.eventNamed.push_back(name != nullptr);
    ++thePlatform.eventsOpen;
    return &fake::eventObject;
}

BOOL SetEvent(HANDLE) { return TRUE; }
BOOL ResetEvent(HANDLE) { return TRUE; }

// Returns as signalled at once, so no test really waits; the time-out is only recorded.
DWORD WaitForSingleObject(HANDLE, DWORD milliseconds) {
    thePlatform.calls.push_back("WaitForSingleObject");
    thePlatform.waits.push_back(milliseconds);
    return WAIT_OBJECT_0;
}

BOOL GetOverlappedResult(HANDLE, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL) {
    thePlatform.calls.push_back("GetOverlappedResult");
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    return TRUE;
}

DWORD GetLastError() { return fake::lastError; }
void SetLastError(DWORD error) { fake::lastError = error; }

BOOL CloseHandle(HANDLE object) {
    thePlatform.calls.push_back("CloseHandle");
    if (object == fake::portHandle()) ++thePlatform.portCloses;
    if (object == &fake::eventObject) --thePlatform.eventsOpen;
    return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
    thePlatform.calls.push_back("GetStdHandle");
    // Any other stream gets a handle that SetConsoleTextAttribute then refuses.
    return which == STD_OUTPUT_HANDLE ? &fake::consoleObject : INVALID_HANDLE_VALUE;
}

// The change is marked in the output itself, written past stdio's buffer as a
// console acts at once: text still sitting in the buffer would show after it.
BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes) {
    thePlatform.calls.push_back("SetConsoleTextAttribute");
    if (console != &fake::consoleObject) return fail();
    thePlatform.colours.push_back(attributes);
    // Large enough for any WORD: "<colour FFFF>" is 13 characters and the terminator.
    char mark[16];
    const int length = snprintf(mark, sizeof mark, "<colour %02X>", attributes);
    if (write(1, mark, static_cast<size_t>(length)) < 0) return fail();
    return TRUE;
}
