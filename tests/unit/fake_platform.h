// A stand-in for the platform layer: it records every call the kit makes
// and plays scripted results, so that the port class and the frame protocol
// can be tested without a device.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "win32_api.h"

namespace fake {

// How one WriteFile call goes.
struct WriteResult {
    bool ok = true;
    DWORD accept = 0xFFFFFFFFu;  // bytes taken, at most the length asked for
};

struct Platform {
    // Scripted behaviour.
    bool failCreate = false;
    bool failSetup = false;
    bool failSetState = false;
    bool failTimeouts = false;
    bool failPurge = false;
    bool pendingIo = false;       // overlapped I/O reports ERROR_IO_PENDING
    DWORD failError = ERROR_GEN_FAILURE;  // last error of a scripted failure
    std::deque<WriteResult> writes;       // one per WriteFile; empty: take all
    std::function<void()> onWrite;        // run at each WriteFile, before it is played
    std::deque<std::string> reads;        // one per ReadFile; empty: nothing came
    std::function<void()> onRead;         // run at each ReadFile, before it is played
    bool failRead = false;
    bool failReadsAfterScript = false;    // every ReadFile fails once `reads` is used up
    bool failClearCommError = false;      // the line is gone: ClearCommError fails

    // What was seen.
    std::vector<std::string> calls;  // the names, in order
    std::string createName;
    DWORD createAccess = 0, createShare = 0, createDisposition = 0, createFlags = 0;
    DWORD setupIn = 0, setupOut = 0;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    DWORD purgeFlags = 0;
    std::string written;               // every byte handed to WriteFile, in order
    std::vector<DWORD> readSizes;      // the size of each ReadFile
    std::vector<DWORD> waits;          // WaitForSingleObject time-outs
    std::vector<bool> eventNamed;      // per CreateEventA: was a name given
    int eventsOpen = 0;                // created minus closed
    int portCloses = 0;
    std::vector<WORD> colours;         // SetConsoleTextAttribute, in order

    int count(const std::string& name) const;
};

// The one fake; reset() before each test.
Platform& platform();
void reset();

// The handle CreateFileA hands out.
HANDLE portHandle();

}  // namespace fake
