// Events, handles and the last error.
#include "win32_api.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform_fixture.h"

namespace {

TEST(Event, ResetModeDecidesWhetherAWaitConsumesTheSignal) {
    struct Case {
        BOOL manualReset, initialState;
        DWORD firstWait, secondWait;
    };
    // Two waits of 0 ms in a row tell the modes apart: manual TRUE, initially TRUE passes both,
    // while FALSE, TRUE passes the first, which uses the signal up, and times out on the second.
    const Case cases[] = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "manual " << c.manualReset << ", initially " << c.initialState);
        Handle event(CreateEventA(nullptr, c.manualReset, c.initialState, "ignored"));
        ASSERT_TRUE(event.valid());
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), c.firstWait);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), c.secondWait);

        EXPECT_TRUE(SetEvent(event.get()));
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
        // For an auto-reset event the wait above has cleared the signal already; ResetEvent has to
        // answer TRUE all the same.
        EXPECT_TRUE(ResetEvent(event.get()));
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    }
}

TEST(Event, NamedEventsAreNotShared) {
    Handle first(CreateEventA(nullptr, TRUE, FALSE, "name"));
    Handle second(CreateEventA(nullptr, TRUE, FALSE, "name"));
    ASSERT_TRUE(SetEvent(first.get()));
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_TIMEOUT);
}

TEST(Event, UnsignalledWaitLastsItsTimeOut) {
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const Stopwatch watch;
    EXPECT_EQ(WaitForSingleObject(event.get(), 150), WAIT_TIMEOUT);
    EXPECT_GE(watch.ms(), 140);
    EXPECT_LE(watch.ms(), 1000);
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
    // The limit of 10 s is far above the 2 s allowed below, so a wait that missed the signal and
    // ran to its time-out cannot pass.
    for (const DWORD timeout : {INFINITE, DWORD(10000)}) {
        SCOPED_TRACE(timeout);
        Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            SetEvent(event.get());
        });
        const Stopwatch watch;
        EXPECT_EQ(WaitForSingleObject(event.get(), timeout), WAIT_OBJECT_0);
        EXPECT_LT(watch.ms(), 2000);
        // The setter holds `event` by reference, so it must end before the loop's body closes the
        // handle.
        setter.join();
        // Auto-reset: the wake took the signal.
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    }
}

TEST(Event, CallsOnHandlesThatAreNoEventFail) {
    PseudoTerminal pty;
    Handle port(openPort(pty.slavePath()));
    // A plain HANDLE and not a Handle, because it is closed at once: its stale value must be
    // refused below.
    const HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    const HANDLE notEvents[] = {INVALID_HANDLE_VALUE, nullptr, port.get(), event};
    for (const HANDLE h : notEvents) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(h));
        EXPECT_FALSE(ResetEvent(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // The port is left out: it is open, and CloseHandle would close it.
    for (const HANDLE h : {INVALID_HANDLE_VALUE, HANDLE(nullptr), event}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_GEN_FAILURE);
    // Neither error code of this test, so the comparison fails unless the thread wrote it. The new
    // thread must see ERROR_SUCCESS, and its own ERROR_ACCESS_DENIED must not come back here.
    DWORD seenThere = 12345;
    std::thread([&] {
        seenThere = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seenThere, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

}  // namespace
