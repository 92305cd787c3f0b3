// The stand-in device: plays the board on a pseudo-terminal, so that the
// kit's programs can be run, tried and tested without one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "board.h"
#include "frame_splitter.h"

namespace {

const char kUsage[] =
    "usage: standin_device [--log FILE] [--link PATH] [--fault NAME] [--hang-up-after N]\n"
    "\n"
    "Plays the image-sensor board on a new pseudo-terminal until SIGTERM or\n"
    "SIGINT (Ctrl-C). It prints the terminal's path, one line, first; run a\n"
    "program of the kit with that path as its port. Every program finds the\n"
    "terminal with the settings a new one starts with (cooked), whatever the\n"
    "program before it set.\n"
    "\n"
    "  --log FILE    log what was received to FILE instead of standard output\n"
    "  --link PATH   also make PATH a symbolic link to the terminal (removed at exit)\n"
    "  --fault NAME  send every answer of the run wrong in one way (below)\n"
    "  --hang-up-after N\n"
    "                end the line as the Nth request frame comes, as an adapter\n"
    "                pulled out: the device ends without answering it, and logs\n"
    "                nothing after it\n"
    "\n"
    "The log has one line for each request frame received, in lower-case hex:\n"
    "  55aa00141428\n"
    "and one line for each run of bytes that is no frame:\n"
    "  bad nosync 0d0a       bytes before a sync code (55aa)\n"
    "  bad id 55aa00ff...    an id code no request has\n"
    "  bad checksum 55aa...  a frame whose checksum does not match\n"
    "  bad cut 55aa0014      the start of a frame, then 100 ms of silence\n"
    "An image upload (image_push) adds a line for each fault it finds in a frame:\n"
    "  bad chunk_addr 55aa...  bad chunk_len 55aa...  bad pad 55aa...  bad start 55aa...\n"
    "\n";

const char kExample[] =
    "\n"
    "  standin_device --link /tmp/board &   then   capture_begin /tmp/board\n"
    "Under Wine, link $WINEPREFIX/dosdevices/com20 to the terminal and use COM20.\n";

void print_help() {
    fputs(kUsage, stdout);
    fputs(Board::describe().c_str(), stdout);
    fputs("\nFaults (--fault NAME), one a run:\n", stdout);
    for (size_t i = 0; i < kFaultCount; ++i) printf("  %-13s %s\n", kFaults[i].name, kFaults[i].what);
    fputs(kExample, stdout);
}

// A frame that stops for this long is not going to be finished.
constexpr int kCutMs = 100;
// At the end, bytes still on their way through the terminal get this long
// to arrive, so that a program that has just exited is logged in full.
constexpr int kDrainMs = 50;

volatile sig_atomic_t gStop = 0;

void on_stop(int) { gStop = 1; }

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

struct Options {
    const char* log = nullptr;
    const char* link = nullptr;
    const Fault* fault = nullptr;
    unsigned long hangUpAfter = 0;  // request frames; 0: never
};

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_help();
            exit(0);
        }
        if (arg == "--fault" && i + 1 < argc) {
            options.fault = find_fault(argv[++i]);
            if (options.fault == nullptr) {
                fprintf(stderr, "standin_device: no fault '%s' (see --help)\n", argv[i]);
                return false;
            }
            continue;
        }
        if (arg == "--hang-up-after" && i + 1 < argc) {
            char* end = nullptr;
            options.hangUpAfter = strtoul(argv[++i], &end, 10);
            if (options.hangUpAfter == 0 || *end != '\0' || !isdigit(static_cast<unsigned char>(*argv[i]))) {
                fprintf(stderr, "standin_device: --hang-up-after takes a number of frames from 1: '%s'\n", argv[i]);
                return false;
            }
            continue;
        }
        if ((arg == "--log" || arg == "--link") && i + 1 < argc) {
            (arg == "--log" ? options.log : options.link) = argv[++i];
            continue;
        }
        fprintf(stderr, "standin_device: unexpected argument '%s' (see --help)\n", argv[i]);
        return false;
    }
    return true;
}

void die(const char* what) {
    fprintf(stderr, "standin_device: %s: %s\n", what, strerror(errno));
    exit(1);
}

// The board's side of the pseudo-terminal, and the program's side kept open.
//
// Every program finds the slave with the cooked defaults a new terminal
// starts with, so that a program that does not set raw mode is caught (its
// 0x0A would arrive as 0x0D 0x0A), whichever program it is. Nor may one
// program's settings reach the next: a pseudo-terminal keeps no parity bit,
// so a second Windows program under Wine would ask for nothing the line
// lacks but the parity bit, which glibc's tcsetattr reports as EINVAL, and
// its SetCommState would fail. The master's own line discipline is raw from
// its creation and is never set; on Linux the termios calls on a master act
// on the slave. The slave stays open here, read-only and never read, because
// the master sees a hang-up, and poll() returns at once, whenever no one has
// the slave open: between two program runs.
struct Terminal {
    int master = -1;
    int slave = -1;
    // Readable when a program has closed the slave it had opened for writing
    // (ours, read-only, does not count).
    int closes = -1;
    std::string path;
    termios fresh = {};

    void open_pair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) die("posix_openpt");
        if (grantpt(master) != 0 || unlockpt(master) != 0) die("grantpt/unlockpt");
        const char* name = ptsname(master);
        if (name == nullptr) die("ptsname");
        path = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        hold_slave();
        if (tcgetattr(slave, &fresh) != 0) die("tcgetattr");
        closes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (closes < 0 || inotify_add_watch(closes, path.c_str(), IN_CLOSE_WRITE) < 0) die("inotify");
    }

    void hold_slave() {
        if (slave >= 0) close(slave);
        slave = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) die(path.c_str());
    }

    // A hang-up despite the held slave means it was hung up from elsewhere
    // (vhangup); taking a fresh hold ends it, and the pause keeps a hang-up
    // that will not end from becoming a busy loop.
    void recover() {
        hold_slave();
        const timespec pause = {0, 10 * 1000000};
        nanosleep(&pause, nullptr);
    }

    // Once `closes` is readable: when no one but us has the slave open, it
    // gets the new terminal's settings back. Our hold is let go for the test,
    // as only then does the master's hang-up say that no one has it open. The
    // terminal is locked meanwhile, so that no program opens it between the
    // test and the setting: one that tries in those microseconds fails to open
    // it, rather than running on settings undone under it.
    void renew_after_close() {
        alignas(inotify_event) char events[4096];
        bool closed = false;
        while (read(closes, events, sizeof events) > 0) closed = true;
        if (!closed) return;
        set_lock(1);
        close(slave);
        slave = -1;
        pollfd line = {master, 0, 0};
        if (poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) && tcsetattr(master, TCSANOW, &fresh) != 0)
            die("tcsetattr");
        set_lock(0);
        hold_slave();
    }

private:
    void set_lock(int locked) {
        if (ioctl(master, TIOCSPTLCK, &locked) != 0) die("TIOCSPTLCK");
    }
};

class Link {
public:
    void make(const char* link, const std::string& target) {
        if (symlink(target.c_str(), link) != 0) {
            // A link left by a device that did not end cleanly is replaced;
            // anything else at the path is not ours to remove.
            struct stat st;
            if (errno != EEXIST || lstat(link, &st) != 0 || !S_ISLNK(st.st_mode) || unlink(link) != 0 ||
                symlink(target.c_str(), link) != 0)
                die(link);
        }
        path_ = link;
    }
    ~Link() {
        if (!path_.empty()) unlink(path_.c_str());
    }

private:
    std::string path_;
};

// What a program does not read in time is dropped, as a line with no one
// listening drops it, rather than stalling the device.
void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        pollfd out = {fd, POLLOUT, 0};
        if (n == 0 || errno != EAGAIN || poll(&out, 1, kCutMs) <= 0) return;
    }
}

long long now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

class Device {
public:
    Device(Terminal& terminal, FILE* log, const Options& options)
        : terminal_(terminal),
          log_(log),
          board_([started = now_us()] { return now_us() - started; }, options.fault),
          hangUpAfter_(options.hangUpAfter) {}

    void run(const sigset_t& waitMask) {
        while (!gStop && !hungUp()) {
            // Woken for the first of: a frame cut short, an answer's part due.
            long long wake = -1;
            if (splitter_.pending()) wake = lastByte_ + kCutMs;
            if (!outbox_.empty() && (wake < 0 || outbox_.front().due < wake)) wake = outbox_.front().due;
            const int timeout = wake < 0 ? -1 : static_cast<int>(std::max(0LL, wake - now_ms()));
            timespec ts = {timeout / 1000, (timeout % 1000) * 1000000L};
            pollfd in[2] = {{terminal_.master, POLLIN, 0}, {terminal_.closes, POLLIN, 0}};
            const int ready = ppoll(in, 2, timeout < 0 ? nullptr : &ts, &waitMask);
            if (ready < 0) {
                if (errno != EINTR) die("ppoll");
            } else if (ready == 0) {
                if (splitter_.pending() && now_ms() >= lastByte_ + kCutMs) handle(splitter_.flush());
            } else {
                if (in[0].revents & POLLIN) {
                    receive();
                } else if (in[0].revents != 0) {
                    terminal_.recover();
                }
                if (in[1].revents != 0) terminal_.renew_after_close();
            }
            send_due();
        }
        // A line that is gone takes nothing more; the process's end closes it.
        if (!hungUp()) drain();
    }

private:
    // A part of an answer and when it goes out.
    struct Outgoing {
        long long due;
        std::string bytes;
    };

    void receive() {
        char buffer[4096];
        const ssize_t n = read(terminal_.master, buffer, sizeof buffer);
        if (n > 0) {
            lastByte_ = now_ms();
            handle(splitter_.feed(std::string(buffer, static_cast<size_t>(n))));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            terminal_.recover();
        }
    }

    void drain() {
        pollfd in = {terminal_.master, POLLIN, 0};
        while (poll(&in, 1, kDrainMs) > 0 && (in.revents & POLLIN)) receive();
        handle(splitter_.flush());
    }

    // Whether the line has been ended (--hang-up-after).
    bool hungUp() const { return hangUpAfter_ != 0 && frames_ >= hangUpAfter_; }

    void handle(const std::vector<Received>& pieces) {
        for (const Received& piece : pieces) {
            fprintf(log_, "%s\n", log_line(piece).c_str());
            fflush(log_);
            if (piece.kind != Received::Kind::Frame) continue;
            // The line ends here, unanswered; run() takes nothing after it.
            if (++frames_ == hangUpAfter_) return;
            const Reply reply = board_.receive(piece.bytes);
            for (const std::string& line : reply.problems) fprintf(log_, "%s\n", line.c_str());
            fflush(log_);
            const long long at = now_ms();
            for (size_t i = 0; i < reply.parts.size(); ++i)
                outbox_.push_back({at + static_cast<long long>(i) * kSplitPauseMs, reply.parts[i]});
        }
        send_due();
    }

    // In order: a part waits for the one before it.
    void send_due() {
        while (!outbox_.empty() && outbox_.front().due <= now_ms()) {
            write_all(terminal_.master, outbox_.front().bytes);
            outbox_.pop_front();
        }
    }

    Terminal& terminal_;
    FILE* log_;
    Board board_;
    FrameSplitter splitter_;
    std::deque<Outgoing> outbox_;
    long long lastByte_ = 0;
    const unsigned long hangUpAfter_;  // 0: never
    unsigned long frames_ = 0;         // request frames received
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) return 2;

    // The signals that end the device are taken only inside ppoll(), so that
    // none is lost between the test of gStop and the wait.
    struct sigaction stop = {};
    stop.sa_handler = on_stop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // Whoever reads the path may close standard output afterwards.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);

    FILE* log = stdout;
    if (options.log != nullptr && (log = fopen(options.log, "w")) == nullptr) die(options.log);

    Terminal terminal;
    terminal.open_pair();
    Link link;
    if (options.link != nullptr) link.make(options.link, terminal.path);

    printf("%s\n", terminal.path.c_str());
    fflush(stdout);

    Device(terminal, log, options).run(waitMask);
    if (log != stdout) fclose(log);
    return 0;
}
