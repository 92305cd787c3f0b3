// Opening a port and setting its line, against a pseudo-terminal.
#include "win32_api.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "platform_fixture.h"

namespace {

class PortTest : public ::testing::Test {
protected:
    // The line as the device's side of the pseudo-terminal sees it.
    termios deviceLine() {
        termios t{};
        EXPECT_EQ(tcgetattr(pty.master(), &t), 0);
        return t;
    }

    PseudoTerminal pty;
};

TEST_F(PortTest, KitLineReachesTheDeviceRaw) {
    Handle port(openKitPort(pty.slavePath()));
    ASSERT_TRUE(port.valid());
    const termios t = deviceLine();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B500000));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B500000));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CSTOPB | CREAD | CLOCAL), static_cast<tcflag_t>(CSTOPB | CREAD | CLOCAL));
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK | BRKINT), 0u);
    // One byte, no timer: a read of an empty line is EAGAIN, never a 0
    // that looks like a hang-up.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // What a pseudo-terminal holds comes back; its parity is lost.
    DCB back{};
    ASSERT_TRUE(GetCommState(port.get(), &back));
    EXPECT_EQ(back.BaudRate, kKitBaudRate);
    EXPECT_EQ(back.ByteSize, kDeviceLine.dataBits);
    EXPECT_EQ(back.StopBits, kDeviceLine.dcbStopBits);
    EXPECT_EQ(back.Parity, NOPARITY);
    EXPECT_EQ(back.fParity, 0u);
    EXPECT_EQ(back.fOutxCtsFlow, 0u);
    EXPECT_EQ(back.fOutX, 0u);
    EXPECT_EQ(back.fInX, 0u);
}

TEST_F(PortTest, ControlBytesPassUnchangedBothWays) {
    Handle port(openKitPort(pty.slavePath(), {MAXDWORD, 0, 0, 0, 1000}));
    ASSERT_TRUE(port.valid());
    // Newline, return, NUL, the interrupt, XON, XOFF, DEL, 0xFF, end of
    // file, suspend, quit, erase and kill.
    const std::string bytes("\x0A\x0D\x00\x03\x11\x13\x7F\xFF\x04\x1A\x1C\x08\x15", 13);

    pty.send(bytes);
    std::string got(64, '\0');
    DWORD count = 0;
    for (int tries = 0; tries < 100 && count < bytes.size(); ++tries) {
        DWORD more = 0;
        ASSERT_TRUE(ReadFile(port.get(), &got[count], 64 - count, &more, nullptr));
        count += more;
        if (count < bytes.size()) usleep(10000);
    }
    EXPECT_EQ(got.substr(0, count), bytes);

    DWORD written = 0;
    ASSERT_TRUE(WriteFile(port.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          nullptr));
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(pty.receive(bytes.size() + 1, 300), bytes);
}

// The first SetCommState already leaves the pseudo-terminal as asked but
// for the parity bit, so the next ones change nothing and glibc answers
// EINVAL: they must succeed all the same.
TEST_F(PortTest, EveryLaterOpenTakesTheLineToo) {
    for (int open = 1; open <= 3; ++open) {
        Handle port(openKitPort(pty.slavePath()));
        EXPECT_TRUE(port.valid()) << "open " << open;
    }
}

TEST_F(PortTest, LineVariantsAreTaken) {
    struct Case {
        DWORD baud;
        BYTE byteSize, parity, stopBits;
        speed_t speed;
    };
    const Case cases[] = {
        {50, 8, NOPARITY, ONESTOPBIT, B50},           {9600, 8, ODDPARITY, ONESTOPBIT, B9600},
        {115200, 8, MARKPARITY, TWOSTOPBITS, B115200}, {921600, 8, SPACEPARITY, ONESTOPBIT, B921600},
        {4000000, 8, EVENPARITY, ONESTOPBIT, B4000000},
    };
    Handle port(openPort(pty.slavePath()));
    ASSERT_TRUE(port.valid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        DCB line = lineOf(c.baud, c.byteSize, c.parity, c.stopBits);
        EXPECT_TRUE(SetCommState(port.get(), &line)) << GetLastError();
        const termios t = deviceLine();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits == TWOSTOPBITS);
    }
}

TEST_F(PortTest, LinesThatCannotBeHeldAreRefused) {
    struct Case {
        const char* what;
        DWORD baud;
        BYTE byteSize, parity, stopBits;
        BYTE dtrControl, rtsControl;
    };
    const Case cases[] = {
        {"a rate that is no standard one", 12345, 8, EVENPARITY, TWOSTOPBITS, 0, 0},
        {"rate 0", 0, 8, EVENPARITY, TWOSTOPBITS, 0, 0},
        {"nine data bits", kKitBaudRate, 9, EVENPARITY, TWOSTOPBITS, 0, 0},
        {"four data bits", kKitBaudRate, 4, EVENPARITY, TWOSTOPBITS, 0, 0},
        {"an unknown parity", kKitBaudRate, 8, 5, TWOSTOPBITS, 0, 0},
        {"unknown stop bits", kKitBaudRate, 8, EVENPARITY, 3, 0, 0},
        {"1.5 stop bits on 8 data bits", kKitBaudRate, 8, EVENPARITY, ONE5STOPBITS, 0, 0},
        {"2 stop bits on 5 data bits", kKitBaudRate, 5, EVENPARITY, TWOSTOPBITS, 0, 0},
        {"DTR handshake", kKitBaudRate, 8, EVENPARITY, TWOSTOPBITS, DTR_CONTROL_HANDSHAKE, 0},
        {"RTS toggling", kKitBaudRate, 8, EVENPARITY, TWOSTOPBITS, 0, RTS_CONTROL_TOGGLE},
        // A pseudo-terminal always carries eight bits.
        {"seven data bits on a pseudo-terminal", kKitBaudRate, 7, EVENPARITY, TWOSTOPBITS, 0, 0},
    };
    Handle port(openPort(pty.slavePath()));
    ASSERT_TRUE(port.valid());
    for (const Case& c : cases) {
        DCB line = lineOf(c.baud, c.byteSize, c.parity, c.stopBits, c.dtrControl, c.rtsControl);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetCommState(port.get(), &line)) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
}

// A pseudo-terminal always carries eight bits: seven are written, read back
// as eight and refused. The refusal must leave the line as it was, not raw
// at the rate asked, as a UART left at the rate its driver kept would be.
TEST_F(PortTest, RefusedLineLeavesTheDeviceAsItWas) {
    termios before = deviceLine();
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &before), 0);
    before = deviceLine();
    ASSERT_NE(before.c_lflag & ICANON, 0u);  // a new terminal starts cooked

    Handle port(openPort(pty.slavePath()));
    ASSERT_TRUE(port.valid());
    DCB line = lineOf(kKitBaudRate, 7, EVENPARITY, TWOSTOPBITS);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetCommState(port.get(), &line));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(lineDifferences(before, deviceLine()), "");
}

TEST_F(PortTest, DevicePrefixedPathOpensThePath) {
    Handle port(openPort("\\\\.\\" + pty.slavePath()));
    EXPECT_TRUE(port.valid()) << GetLastError();
}

// The kernel's exclusive flag (TIOCEXCL) on `path`. Root passes it and can
// ask; anyone else is turned away while it is set.
int exclusiveFlag(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return errno == EBUSY ? 1 : -1;
    int flag = -1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &flag), 0);
    close(fd);
    return flag;
}

// On a pseudo-terminal the port is held by the lock alone: the kernel's
// flag would outlive a holder that never closes (PortHolder shows how).
TEST_F(PortTest, HeldPortIsRefusedUntilClosed) {
    Handle first(openPort(pty.slavePath()));
    ASSERT_TRUE(first.valid());
    EXPECT_EQ(exclusiveFlag(pty.slavePath()), 0);

    for (int refused = 1; refused <= 2; ++refused) {
        // A second refused open shows that the first left the hold alone.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(openPort(pty.slavePath()), INVALID_HANDLE_VALUE) << "open " << refused;
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION) << "open " << refused;
    }

    first.reset();
    EXPECT_EQ(exclusiveFlag(pty.slavePath()), 0);
    Handle again(openPort(pty.slavePath()));
    EXPECT_TRUE(again.valid());
}

// Another program's hold on the port, which this layer must leave as it
// found it: the program opened the port past the layer, took no lock, and
// set the kernel's flag. Root passes that flag, so a kit program run as
// root opens the port and closes it; the flag was never the layer's to lift
// on a pseudo-terminal.
TEST_F(PortTest, ClosingLeavesAnotherProgramsExclusiveFlag) {
    const struct Other {
        int fd;
        ~Other() {
            if (fd >= 0) close(fd);
        }
    } other{open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};
    ASSERT_GE(other.fd, 0) << std::strerror(errno);
    ASSERT_EQ(ioctl(other.fd, TIOCEXCL), 0) << std::strerror(errno);

    Handle port(openPort(pty.slavePath()));
    if (!port.valid() && geteuid() != 0)
        GTEST_SKIP() << "the exclusive flag turns away every open but root's (EBUSY, error "
                     << GetLastError() << "): run as root to open the port past it and close it";
    ASSERT_TRUE(port.valid()) << GetLastError();
    port.reset();
    int flag = -1;
    ASSERT_EQ(ioctl(other.fd, TIOCGEXCL, &flag), 0) << std::strerror(errno);
    EXPECT_EQ(flag, 1) << "closing the port lifted the other program's TIOCEXCL";
}

// What an open by an ordinary user ends with: ERROR_SUCCESS or the error
// (from kOtherError up as kOtherError), kNotOrdinaryUser when the child
// could not become one, kNoAnswer when it did not exit.
constexpr DWORD kOtherError = 250;
constexpr DWORD kNotOrdinaryUser = 251;
constexpr DWORD kNoAnswer = 252;

// CreateFileA on `path` in a child, which closes what it opened. Run as
// root, the suite would pass the kernel's exclusive flag; the child then
// first becomes nobody (uid and gid 65534), whom that flag turns away.
DWORD openAsOrdinaryUser(const std::string& path) {
    constexpr uid_t kNobody = 65534;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(static_cast<int>(kNotOrdinaryUser));
        const HANDLE port = openPort(path);
        const DWORD error = port == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
        _exit(static_cast<int>(error < kOtherError ? error : kOtherError));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kNoAnswer;
    return static_cast<DWORD>(WEXITSTATUS(status));
}

// A child holding a port as a kit program does, from CreateFileA on until
// it is told how to end or a signal ends it. One the test leaves behind is
// killed and reaped.
class Holder {
public:
    // What the child does when told: close its handle first, or not.
    static constexpr char kCloseThenExit = 'c';
    static constexpr char kExit = 'x';

    explicit Holder(const std::string& path) {
        int ready[2], orders[2];
        if (pipe(ready) != 0) return;
        if (pipe(orders) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(orders[1]);
            holdUntilTold(path, ready[1], orders[0]);
        }
        close(ready[1]);
        close(orders[0]);
        ready_ = ready[0];
        orders_ = orders[1];
    }
    ~Holder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (ready_ >= 0) close(ready_);
        if (orders_ >= 0) close(orders_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Whether the child's CreateFileA succeeded; waits for it.
    bool holds() {
        char answer = 0;
        ssize_t n;
        while ((n = read(ready_, &answer, 1)) < 0 && errno == EINTR) {
        }
        return n == 1 && answer == 'h';
    }
    // Ends the child by `order`, or by `signal` when that is not 0, and
    // reaps it: its wait status, -1 when it could not be had.
    int end(char order, int signal) {
        if (pid_ <= 0) return -1;
        if (signal != 0)
            kill(pid_, signal);
        else if (write(orders_, &order, 1) != 1)
            return -1;
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, 0);
        pid_ = -1;
        return reaped > 0 ? status : -1;
    }

private:
    [[noreturn]] static void holdUntilTold(const std::string& path, int ready, int orders) {
        // A signal ends the child as it ends a program, whatever the
        // test's own process was started with.
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        const HANDLE port = openPort(path);
        const char answer = port != INVALID_HANDLE_VALUE ? 'h' : 'n';
        if (write(ready, &answer, 1) != 1 || port == INVALID_HANDLE_VALUE) _exit(1);
        char order = 0;
        while (read(orders, &order, 1) < 0 && errno == EINTR) {
        }
        if (order == kCloseThenExit) CloseHandle(port);
        _exit(0);  // no destructor of the test's runs here
    }

    pid_t pid_ = -1;
    int ready_ = -1;
    int orders_ = -1;
};

// However a kit program ends (image_push is ended with Ctrl-C), the port is
// free for the next one, also for a user the kernel's exclusive flag would
// turn away; while it runs, every other open is refused.
TEST(PortHolder, AnyUserOpensThePortOnceTheHolderEnds) {
    struct Case {
        const char* how;
        char order;
        int signal;  // 0: told by `order`
    };
    const Case cases[] = {
        {"closed its handle, then exited", Holder::kCloseThenExit, 0},
        {"exited without closing", Holder::kExit, 0},
        {"SIGINT", 0, SIGINT},
        {"SIGTERM", 0, SIGTERM},
        {"SIGHUP", 0, SIGHUP},
        {"SIGKILL", 0, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PseudoTerminal device;
        // As grantpt leaves it (0620, root's), only root may open the
        // slave; any user who may open the port is to have it.
        ASSERT_EQ(chmod(device.slavePath().c_str(), 0666), 0) << std::strerror(errno);

        Holder holder(device.slavePath());
        ASSERT_TRUE(holder.holds());
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(openPort(device.slavePath()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(openAsOrdinaryUser(device.slavePath()), ERROR_SHARING_VIOLATION);

        const int status = holder.end(c.order, c.signal);
        if (c.signal == 0)
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        else
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(openAsOrdinaryUser(device.slavePath()), ERROR_SUCCESS);
    }
}

TEST_F(PortTest, PortDoesNotBecomeTheControllingTerminal) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session leader without a terminal takes the first it opens,
        // unless told not to.
        setsid();
        const HANDLE port = openPort(pty.slavePath());
        const bool controlling = open("/dev/tty", O_RDWR | O_NOCTTY) >= 0;
        const bool opened = CloseHandle(port);
        _exit(opened && !controlling ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PortOpen, NamesThatAreNoPortAreRefused) {
    struct Case {
        const char* name;
        DWORD error;
    };
    const Case cases[] = {
        // Never a COM name: it would open one of the machine's own ports
        // (posix_names_test shows where each goes).
        {"/dev/no-such-port", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\/dev/no-such-port", ERROR_FILE_NOT_FOUND},
        {"no-such-port-here", ERROR_FILE_NOT_FOUND},
        {"/dev/null", ERROR_NOT_SUPPORTED},  // a device, but no terminal
        {"/", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(openPort(c.name), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(PortOpen, CallsOnHandlesThatAreNoPortFail) {
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const HANDLE notPorts[] = {INVALID_HANDLE_VALUE, nullptr, event.get()};
    for (const HANDLE h : notPorts) {
        DCB line = kitLine();
        COMMTIMEOUTS timeouts = kKitTimeouts;
        char byte = 0;
        DWORD count = 7;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetupComm(h, 1024, 1024));
        EXPECT_FALSE(SetCommState(h, &line));
        EXPECT_FALSE(SetCommTimeouts(h, &timeouts));
        EXPECT_FALSE(PurgeComm(h, PURGE_RXCLEAR));
        EXPECT_FALSE(ReadFile(h, &byte, 1, &count, nullptr));
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(WriteFile(h, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(PortTest, ClosedHandleIsNoLongerAPort) {
    const HANDLE port = openPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_FALSE(CloseHandle(port));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetupComm(port, 1024, 1024));
}

TEST_F(PortTest, QueuesAreCountedAndPurged) {
    Handle port(openKitPort(pty.slavePath()));
    ASSERT_TRUE(port.valid());
    pty.send("12345");
    DWORD errors = 99;
    COMSTAT stat{};
    for (int tries = 0; tries < 100 && stat.cbInQue < 5; ++tries) {
        ASSERT_TRUE(ClearCommError(port.get(), &errors, &stat));
        usleep(5000);
    }
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 5u);

    ASSERT_TRUE(PurgeComm(port.get(), PURGE_RXCLEAR | PURGE_TXCLEAR));
    ASSERT_TRUE(ClearCommError(port.get(), nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
}

// The status byte of the next packet the master of a pseudo-terminal in
// packet mode reads: which of the slave's queues were flushed
// (TIOCPKT_FLUSHREAD, TIOCPKT_FLUSHWRITE), 0 for data, -1 for nothing
// within `timeoutMs`.
int nextPacketStatus(int master, int timeoutMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    unsigned char packet[256];
    return read(master, packet, sizeof packet) > 0 ? packet[0] : -1;
}

TEST_F(PortTest, PurgeFlushesTheQueuesItIsAskedFor) {
    struct Case {
        const char* what;
        DWORD flags;
        int flushed;  // -1: none
    };
    const Case cases[] = {
        {"input", PURGE_RXCLEAR, TIOCPKT_FLUSHREAD},
        {"output", PURGE_TXCLEAR, TIOCPKT_FLUSHWRITE},
        {"both", PURGE_RXCLEAR | PURGE_TXCLEAR, TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE},
        {"the aborts alone", PURGE_RXABORT | PURGE_TXABORT, -1},
    };
    Handle port(openKitPort(pty.slavePath()));
    ASSERT_TRUE(port.valid());
    int on = 1;
    ASSERT_EQ(ioctl(pty.master(), TIOCPKT, &on), 0);
    while (nextPacketStatus(pty.master(), 20) != -1) {
    }
    for (const Case& c : cases) {
        EXPECT_TRUE(PurgeComm(port.get(), c.flags)) << c.what;
        EXPECT_EQ(nextPacketStatus(pty.master(), c.flushed == -1 ? 50 : 1000), c.flushed) << c.what;
    }
}

}  // namespace
