// The console for POSIX: standard handles and text colour as ANSI sequences.
#include "win32_api.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A standard stream. Console handles live as long as the process.
struct Console {
    int fd;
    FILE* (*stream)();  // null: colour cannot be set on it (standard input)
};

FILE* standardOutput() { return stdout; }
FILE* standardError() { return stderr; }

Console consoles[] = {{STDIN_FILENO, nullptr},
                      {STDOUT_FILENO, standardOutput},
                      {STDERR_FILENO, standardError}};

Console* consoleOf(HANDLE handle) {
    for (Console& c : consoles)
        if (handle == &c) return &c;
    return nullptr;
}

// The ANSI colour number of each console colour. The console counts blue as
// bit 0 and red as bit 2; ANSI counts red as bit 0 and blue as bit 2.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// SGR for one half of an attribute: `bits` is the 4-bit colour-and-intensity
// nibble, `base` 30 for the foreground or 40 for the background.
std::string sgrOf(unsigned bits, int base) {
    const int intensity = (bits & 0x8) ? 60 : 0;  // the intensity bit of either nibble
    return std::to_string(base + intensity + kAnsiColour[bits & 7]);
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
    switch (which) {
    case STD_INPUT_HANDLE: return &consoles[0];
    case STD_OUTPUT_HANDLE: return &consoles[1];
    case STD_ERROR_HANDLE: return &consoles[2];
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
}

BOOL SetConsoleTextAttribute(HANDLE handle, WORD attributes) {
    Console* console = consoleOf(handle);
    // Asked of each call: a program's output may be redirected at any time.
    if (!console || !console->stream || !isatty(console->fd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string sequence = "\x1b[" + sgrOf(attributes & 0x0F, 30);
    if (attributes & 0xF0) sequence += ";" + sgrOf((attributes >> 4) & 0x0F, 40);
    sequence += "m";
    // Through the stream itself, so that the sequence falls between the text
    // printed before and after it.
    FILE* stream = console->stream();
    if (std::fputs(sequence.c_str(), stream) < 0 || std::fflush(stream) != 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
