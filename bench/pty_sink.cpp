// The far end of a serial line for the upload benchmark: a pseudo-terminal
// whose master side takes what a program writes to the slave side, either
// as fast as it can or at a line's rate, and compares it with the bytes
// expected.
//
//   pty_sink --expect FILE [--rate BYTES_PER_SECOND]
//
// Prints the slave's path, one line, then waits for the bytes of FILE. Once
// they have all come (or nothing has come for 10 s) it prints one line:
//   received N of M bytes, the first at T0, the last at T, same
// and ends at the end of its standard input, which hangs the line up. The
// times are on the monotonic clock in seconds (Python's time.monotonic());
// "same" is "differs at OFFSET" when a byte was not the one expected. With
// --rate the sink takes bytes as a line of that many bytes a second carries
// them, and T is when the last one's time on the line ends.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleepUntil(double when) {
    const double wait = when - now();
    if (wait <= 0) return;
    timespec ts = {static_cast<time_t>(wait), static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
    nanosleep(&ts, nullptr);
}

[[noreturn]] void die(const char* what) {
    fprintf(stderr, "pty_sink: %s: %s\n", what, strerror(errno));
    exit(1);
}

std::vector<char> readFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) die(path);
    std::vector<char> bytes;
    char block[1 << 16];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(file);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const char* expectPath = nullptr;
    double rate = 0;  // bytes a second; 0: as fast as the sink can read
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--expect") expectPath = argv[i + 1];
        else if (std::string(argv[i]) == "--rate") rate = atof(argv[i + 1]);
    }
    if (expectPath == nullptr) {
        fprintf(stderr, "usage: pty_sink --expect FILE [--rate BYTES_PER_SECOND]\n");
        return 2;
    }
    const std::vector<char> expected = readFile(expectPath);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) die("posix_openpt");
    const char* slavePath = ptsname(master);
    if (slavePath == nullptr) die("ptsname");
    // Held open and raw, so that a writer that sets no line (cat) sends its
    // bytes unchanged, and the master sees no hang-up before a writer opens it.
    const int slave = open(slavePath, O_RDWR | O_NOCTTY);
    if (slave < 0) die(slavePath);
    termios raw;
    if (tcgetattr(slave, &raw) != 0) die("tcgetattr");
    cfmakeraw(&raw);
    if (tcsetattr(slave, TCSANOW, &raw) != 0) die("tcsetattr");
    printf("%s\n", slavePath);
    fflush(stdout);

    // At a line's rate, a read takes no more than 2 ms of the line's bytes.
    const size_t most = rate > 0 ? static_cast<size_t>(rate * 0.002) + 1 : 1 << 16;
    std::vector<char> buffer(most);
    size_t got = 0;
    long long differs = -1;
    double first = 0;
    double last = now();
    // When the line has carried every byte taken so far. Bytes that are
    // waiting when it is free go on at once; the line idles only while none
    // is there. (The sink's own oversleeping thus costs the line nothing.)
    double lineFree = -1;
    while (got < expected.size()) {
        pollfd in = {master, POLLIN, 0};
        int ready = poll(&in, 1, 0);
        if (ready == 0) {
            ready = poll(&in, 1, 10000);
            lineFree = -1;
        }
        if (ready == 0) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            die("poll");
        }
        const ssize_t n = read(master, buffer.data(), std::min(most, expected.size() - got));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EIO) {
                // EIO: no writer has the slave open just now.
                if (errno == EIO) sleepUntil(now() + 0.001);
                continue;
            }
            die("read");
        }
        if (differs < 0 && memcmp(buffer.data(), expected.data() + got, static_cast<size_t>(n)) != 0) {
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[static_cast<size_t>(i)] != expected[got + static_cast<size_t>(i)]) {
                    differs = static_cast<long long>(got + static_cast<size_t>(i));
                    break;
                }
        }
        if (got == 0) first = now();
        got += static_cast<size_t>(n);
        last = now();
        if (rate > 0) {
            lineFree = (lineFree < 0 ? last : lineFree) + static_cast<double>(n) / rate;
            sleepUntil(lineFree);
            last = lineFree;
        }
    }
    printf("received %zu of %zu bytes, the first at %.6f, the last at %.6f, ", got, expected.size(), first, last);
    if (differs < 0) printf("same\n");
    else printf("differs at %lld\n", differs);
    fflush(stdout);
    // The writer's state can be looked at until the line goes.
    while (getchar() != EOF) {
    }
    close(slave);
    close(master);
    return 0;
}
