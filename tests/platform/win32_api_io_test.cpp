// Reads and writes within COMMTIMEOUTS, a line that goes away, and
// overlapped completion, against a pseudo-terminal.
#include "win32_api.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform_fixture.h"

namespace {

using std::chrono::milliseconds;

struct Transfer {
    BOOL ok;
    std::string bytes;  // read: what came; write: what the count says went
    long long ms;
    DWORD error;
};

Transfer readPort(HANDLE port, DWORD n, LPOVERLAPPED overlapped = nullptr) {
    std::string buffer(n, '\0');
    // A count no test expects: should ReadFile leave it alone, substr clamps it to the buffer and
    // the NULs left there show up in `bytes`.
    DWORD count = 12345;
    SetLastError(ERROR_SUCCESS);
    const Stopwatch watch;
    const BOOL ok = ReadFile(port, &buffer[0], n, &count, overlapped);
    const long long ms = watch.ms();
    return {ok, buffer.substr(0, count), ms, GetLastError()};
}

Transfer writePort(HANDLE port, const std::string& bytes, LPOVERLAPPED overlapped = nullptr) {
    DWORD count = 12345;
    SetLastError(ERROR_SUCCESS);
    const Stopwatch watch;
    const BOOL ok =
        WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &count, overlapped);
    const long long ms = watch.ms();
    return {ok, bytes.substr(0, count), ms, GetLastError()};
}

// Bytes no terminal setting would leave alone, 0-255 over and over.
std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    // 7 has no factor in common with 256, so 256 bytes in a row hold each value once: i = 36 gives
    // 252, i = 37 gives 3.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
}

// Time bounds are loose at the top: the machine may be loaded.
constexpr long long kSlack = 800;

// Each test has its own pseudo-terminal, a port opened on its slave side by openWith and, where
// the device must act during a call, a thread that plays the device.
class IoTest : public ::testing::Test {
protected:
    void openWith(COMMTIMEOUTS timeouts, DWORD flags = 0) {
        port.reset();  // the port is held: closed before it opens again
        port.reset(openKitPort(pty.slavePath(), timeouts, flags));
        ASSERT_TRUE(port.valid());
    }
    // The device sends `bytes` after `ms` from a thread of its own; joined
    // by the fixture.
    void sendLater(std::string bytes, int ms) {
        // One sender at a time: assigning to a std::thread that is still joinable ends the
        // process, so a loop joins before it sends again.
        device = std::thread([this, bytes, ms] {
            std::this_thread::sleep_for(milliseconds(ms));
            pty.send(bytes);
        });
    }
    // Runs also after a failed ASSERT has left the test early; destroying a joinable thread would
    // end the whole run.
    void TearDown() override {
        if (device.joinable()) device.join();
    }

    PseudoTerminal pty;
    Handle port;
    std::thread device;
};

TEST_F(IoTest, BurstThenSilenceEndsOneIntervalAfterTheLastByte) {
    openWith(kKitTimeouts);
    const std::string burst = "0123456789abc";
    pty.send(burst);
    const Stopwatch sinceLastByte;
    const Transfer r = readPort(port.get(), 1024);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, burst);
    EXPECT_GE(sinceLastByte.ms(), 900);
    EXPECT_LE(sinceLastByte.ms(), 2500);
}

TEST_F(IoTest, ReadEndsBetweenTwoBurstsAndTheNextReadGetsTheSecond) {
    openWith(kKitTimeouts);
    device = std::thread([this] {
        pty.send("first");
        // The pause has to outlast the interval of kKitTimeouts, so that the first read ends
        // within it; the second read then starts in the silence and waits for its first byte.
        std::this_thread::sleep_for(milliseconds(1500));
        pty.send("second");
    });
    const Transfer first = readPort(port.get(), 1024);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.bytes, "first");
    const Transfer second = readPort(port.get(), 1024);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.bytes, "second");
}

// An answer that trickles in, bursts with gaps under the interval but
// longer in all than one interval, is one read, as on Windows: the interval
// restarts at every byte.
TEST_F(IoTest, IntervalRestartsAtEveryByte) {
    constexpr int kIntervalMs = 250;
    constexpr int kGapMs = 50;
    constexpr int kBursts = 8;  // 350 ms from the first to the last
    // No multiplier, and a constant of 3000 ms as the backstop. The last burst goes at about 350
    // ms, so the read should end near 600; an interval counted from the first byte would end it
    // near 250.
    openWith({kIntervalMs, 0, 3000, 0, 0});
    std::string sent;
    std::chrono::steady_clock::time_point lastSent;
    device = std::thread([&] {
        for (int i = 0; i < kBursts; ++i) {
            if (i > 0) std::this_thread::sleep_for(milliseconds(kGapMs));
            const std::string burst = "burst" + std::to_string(i);
            pty.send(burst);
            lastSent = std::chrono::steady_clock::now();
            sent += burst;
        }
    });
    const Transfer r = readPort(port.get(), 1024);
    const auto readEnded = std::chrono::steady_clock::now();
    // The thread writes `sent` and `lastSent`, so both are read after this join and not before.
    device.join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, sent);
    const long long afterLast =
        std::chrono::duration_cast<milliseconds>(readEnded - lastSent).count();
    // `lastSent` is stamped after send returns, so the interval may have begun a little before it:
    // hence the 20 ms.
    EXPECT_GE(afterLast, kIntervalMs - 20);
    EXPECT_LE(afterLast, kIntervalMs + kSlack);
}

TEST_F(IoTest, ReadTimeOutsFollowCommTimeouts) {
    constexpr int kAlreadyThere = 0;
    constexpr int kNothing = -1;
    struct Case {
        const char* what;
        COMMTIMEOUTS timeouts;
        DWORD toRead;
        int sendAtMs;  // kAlreadyThere, kNothing, or ms into the read
        const char* sent;
        long long endsAtMs;
    };
    // The timeouts are interval, multiplier and constant for reads, then multiplier and constant
    // for writes. The first row waits 10 x 10 + 100 = 200 ms; a first byte at 300 and an interval
    // of 100 give 400. An interval of MAXDWORD with zeros returns at once; with the multiplier
    // MAXDWORD too, the read waits up to the constant for the first bytes.
    const Case cases[] = {
        {"total: constant + multiplier x n", {0, 10, 100, 0, 0}, 10, kNothing, "", 200},
        {"total: constant alone", {0, 0, 150, 0, 0}, 10, kNothing, "", 150},
        {"total: multiplier alone", {0, 20, 0, 0, 0}, 10, kNothing, "", 200},
        {"total ends a short answer", {0, 10, 100, 0, 0}, 10, kAlreadyThere, "abc", 200},
        {"interval starts at the first byte", {100, 0, 0, 0, 0}, 10, 300, "abc", 400},
        {"interval ends before the total", {50, 10, 1000, 0, 0}, 10, kAlreadyThere, "abc", 50},
        {"no limits: the count ends it", {0, 0, 0, 0, 0}, 3, 100, "abc", 100},
        {"count ends it before the total", {1000, 500, 5000, 0, 0}, 3, kAlreadyThere, "abc", 0},
        {"nothing asked for", {1000, 500, 5000, 0, 0}, 0, kNothing, "", 0},
        {"at once: nothing there", {MAXDWORD, 0, 0, 0, 0}, 10, kNothing, "", 0},
        {"at once: what is there", {MAXDWORD, 0, 0, 0, 0}, 10, kAlreadyThere, "abc", 0},
        {"first bytes: none come", {MAXDWORD, MAXDWORD, 300, 0, 0}, 10, kNothing, "", 300},
        {"first bytes end it", {MAXDWORD, MAXDWORD, 2000, 0, 0}, 10, 100, "abc", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openWith(c.timeouts);
        if (c.sendAtMs == kAlreadyThere) {
            pty.send(c.sent);
            std::this_thread::sleep_for(milliseconds(50));  // through the pseudo-terminal
        } else if (c.sendAtMs > 0) {
            sendLater(c.sent, c.sendAtMs);
        }
        const Transfer r = readPort(port.get(), c.toRead);
        if (device.joinable()) device.join();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytes, c.sent);
        EXPECT_GE(r.ms, c.endsAtMs - 20);
        EXPECT_LE(r.ms, c.endsAtMs + kSlack);
    }
}

// Has to be a real handler: SIG_IGN would drop the signal without interrupting poll, and the
// default action would end the process.
void ignoreSignal(int) {}

TEST_F(IoTest, SignalsDoNotCutAReadShortNorStretchIt) {
    openWith({0, 0, 300, 0, 0});
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: poll returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    std::atomic<bool> reading{true};
    // pthread_kill aims at this thread; a signal to the process could be taken by the interrupter
    // instead.
    const pthread_t reader = pthread_self();
    std::thread interrupter([&] {
        // A signal about every 20 ms gives some 15 in the 300 ms of the read. A read that began
        // its 300 ms again after each would not end while they keep coming.
        while (reading) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(milliseconds(20));
        }
    });
    const Transfer r = readPort(port.get(), 10);
    // In this order: the loop ends on the flag, and the old action may return once no more signals
    // are sent, as SIGUSR1 by default ends the process.
    reading = false;
    interrupter.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, "");
    EXPECT_GE(r.ms, 280);
    EXPECT_LE(r.ms, 300 + kSlack);
}

TEST_F(IoTest, GoneLineFailsReadsAndWritesAtOnce) {
    openWith(kKitTimeouts);
    pty.hangUp();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Transfer r = readPort(port.get(), 1024);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.bytes, "");
        EXPECT_EQ(r.error, ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_LT(r.ms, 500);
    }
    const Transfer w = writePort(port.get(), "ping");
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.bytes, "");
    EXPECT_EQ(w.error, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_LT(w.ms, 500);
    // The line's state, which the port class asks after a read that brought nothing.
    DWORD errors = 0;
    COMSTAT stat;
    for (LPCOMSTAT asked : {&stat, static_cast<LPCOMSTAT>(nullptr)}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ClearCommError(port.get(), &errors, asked));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    }
}

TEST_F(IoTest, BytesThatCameBeforeTheLineWentAreDeliveredFirst) {
    openWith(kKitTimeouts);
    device = std::thread([this] {
        pty.send("abc");
        std::this_thread::sleep_for(milliseconds(200));
        pty.hangUp();
    });
    const Transfer delivered = readPort(port.get(), 1024);
    EXPECT_TRUE(delivered.ok);
    EXPECT_EQ(delivered.bytes, "abc");
    EXPECT_LT(delivered.ms, 900);  // the hang-up, not the interval, ended it
    device.join();
    // The read that brought bytes succeeded although the line went during it; the error is left
    // for this one.
    const Transfer next = readPort(port.get(), 1024);
    EXPECT_FALSE(next.ok);
    EXPECT_EQ(next.error, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_LT(next.ms, 500);
}

TEST_F(IoTest, WritesIntoALineNobodyReadsEndAtTheTotalTimeOut) {
    openWith({0, 0, 0, 0, 300});
    const std::string big = pattern(64 * 1024);
    const Transfer filling = writePort(port.get(), big);
    // Running out of time is no failure for a write: it answers TRUE and the count tells how much
    // went.
    EXPECT_TRUE(filling.ok);
    EXPECT_GT(filling.bytes.size(), 0u);
    EXPECT_LT(filling.bytes.size(), big.size());
    EXPECT_GE(filling.ms, 280);
    EXPECT_LE(filling.ms, 300 + kSlack);

    COMMTIMEOUTS perByte = {0, 0, 0, 2, 100};  // 100 + 2 x 100 ms
    ASSERT_TRUE(SetCommTimeouts(port.get(), &perByte));
    // The first write left the line full, so this one has to wait out its limit; how many bytes it
    // still places is left open.
    const Transfer full = writePort(port.get(), pattern(100));
    EXPECT_TRUE(full.ok);
    EXPECT_GE(full.ms, 280);
    EXPECT_LE(full.ms, 300 + kSlack);

    // Every byte counted went, once and in order.
    const std::string went = filling.bytes + full.bytes;
    // Comparing what the device gets with the counted bytes finds a lost or doubled one; the
    // receive after it finds bytes that went uncounted.
    EXPECT_EQ(pty.receive(went.size(), 3000), went);
    EXPECT_EQ(pty.receive(1, 100), "");
}

TEST_F(IoTest, LargeWriteGoesWholeWhileTheDeviceReads) {
    openWith(kKitTimeouts);
    const std::string big = pattern(64 * 1024);
    std::string received;
    device = std::thread([&] { received = pty.receive(big.size(), 10000); });
    const Transfer w = writePort(port.get(), big);
    device.join();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.bytes.size(), big.size());
    EXPECT_TRUE(received == big) << "received " << received.size() << " bytes";
}

// The same fixture with a port opened for overlapped use. One OVERLAPPED and one event serve all
// overlapped operations of a test, so each is checked by expectCompleted before the next begins.
class OverlappedTest : public IoTest {
protected:
    void SetUp() override {
        openWith({50, 0, 1000, 0, 1000}, FILE_FLAG_OVERLAPPED);
        event.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        overlapped.hEvent = event.get();
    }
    // The event the operation signalled, and its result.
    void expectCompleted(BOOL ok, DWORD count, DWORD error) {
        // A wait of 0 ms: the event must be signalled by now. The last error is cleared before
        // GetOverlappedResult, so the error compared is the one it reports for the operation.
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
        DWORD transferred = 12345;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetOverlappedResult(port.get(), &overlapped, &transferred, TRUE), ok);
        EXPECT_EQ(transferred, count);
        EXPECT_EQ(GetLastError(), error);
        // The event is manual-reset and would otherwise still be signalled from this operation
        // when the next is checked.
        ResetEvent(event.get());
    }

    Handle event;
    OVERLAPPED overlapped{};
};

TEST_F(OverlappedTest, ReadsAndWritesCompleteBeforeTheCallReturns) {
    const Transfer w = writePort(port.get(), "request", &overlapped);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(overlapped.Internal, 0u);
    expectCompleted(TRUE, 7, ERROR_SUCCESS);
    EXPECT_EQ(pty.receive(7, 1000), "request");

    pty.send("reply");
    const Transfer r = readPort(port.get(), 1024, &overlapped);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, "reply");
    expectCompleted(TRUE, 5, ERROR_SUCCESS);

    // Without an OVERLAPPED the same handle blocks as any other.
    pty.send("plain");
    EXPECT_EQ(readPort(port.get(), 1024).bytes, "plain");
}

TEST_F(OverlappedTest, GoneLineIsReportedThroughTheOverlapped) {
    pty.hangUp();
    const Transfer r = readPort(port.get(), 1024, &overlapped);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_NE(overlapped.Internal, 0u);
    // readPort saw the error from ReadFile; here it has to come a second time, out of the
    // OVERLAPPED, with a count of 0.
    expectCompleted(FALSE, 0, ERROR_DEVICE_NOT_CONNECTED);

    const Transfer w = writePort(port.get(), "request", &overlapped);
    EXPECT_FALSE(w.ok);
    expectCompleted(FALSE, 0, ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
