// Text colour on the console: ANSI sequences on a terminal, nothing when
// the output is redirected.
#include "win32_api.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform_fixture.h"

namespace {

struct Stream {
    int fd;
    DWORD handle;
};
constexpr Stream kStdout = {STDOUT_FILENO, STD_OUTPUT_HANDLE};
constexpr Stream kStderr = {STDERR_FILENO, STD_ERROR_HANDLE};

// In a child whose `stream` is `target`: prints "a", sets `attributes`,
// prints "b". True when SetConsoleTextAttribute answered `expected` (and,
// on failure, ERROR_INVALID_HANDLE). A child, so that the test's own
// streams stay as they are.
bool colourInChild(Stream stream, int target, WORD attributes, BOOL expected) {
    std::fflush(nullptr);  // nothing of ours is written twice
    const pid_t child = fork();
    if (child == 0) {
        dup2(target, stream.fd);
        FILE* text = stream.fd == STDOUT_FILENO ? stdout : stderr;
        std::fputs("a", text);
        const BOOL result = SetConsoleTextAttribute(GetStdHandle(stream.handle), attributes);
        const bool asExpected = result == expected && (result || GetLastError() == ERROR_INVALID_HANDLE);
        std::fputs("b", text);
        std::fflush(text);
        _exit(asExpected ? 0 : 1);
    }
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(ConsoleColour, TerminalGetsTheAnsiSequenceBetweenTheText) {
    struct Case {
        Stream stream;
        WORD attributes;
        const char* sequence;
    };
    const Case cases[] = {
        {kStdout, 0x0C, "\x1b[91m"},     // bright red
        {kStdout, 0x08, "\x1b[90m"},     // dark grey
        {kStdout, 0x07, "\x1b[37m"},     // the usual grey
        {kStdout, 0x00, "\x1b[30m"},     // black
        {kStdout, 0x0F, "\x1b[97m"},     // white
        {kStdout, 0x01, "\x1b[34m"},     // blue
        {kStdout, 0x06, "\x1b[33m"},     // red and green: yellow
        {kStdout, 0x1E, "\x1b[93;44m"},  // bright yellow on blue
        {kStdout, 0xC0, "\x1b[30;101m"}, // black on bright red
        {kStderr, 0x0C, "\x1b[91m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fd " << c.stream.fd << ", attributes " << c.attributes);
        PseudoTerminal pty;
        const int terminal = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        EXPECT_TRUE(colourInChild(c.stream, terminal, c.attributes, TRUE));
        const std::string expected = std::string("a") + c.sequence + "b";
        EXPECT_EQ(pty.receive(expected.size(), 2000), expected);
        EXPECT_EQ(pty.receive(1, 50), "");
        close(terminal);
    }
}

TEST(ConsoleColour, RedirectedOutputGetsNothing) {
    for (const Stream stream : {kStdout, kStderr}) {
        SCOPED_TRACE(stream.fd);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        EXPECT_TRUE(colourInChild(stream, pipeEnds[1], 0x0C, FALSE));
        close(pipeEnds[1]);
        char got[64] = {};
        EXPECT_EQ(read(pipeEnds[0], got, sizeof got - 1), 2);
        EXPECT_STREQ(got, "ab");
        close(pipeEnds[0]);
    }
}

TEST(ConsoleColour, HandlesWithoutColourAreRefused) {
    const HANDLE refused[] = {GetStdHandle(STD_INPUT_HANDLE), INVALID_HANDLE_VALUE, nullptr};
    for (const HANDLE h : refused) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetConsoleTextAttribute(h, 0x0C));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
}

TEST(ConsoleColour, StandardHandlesAreStable) {
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_NE(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE));
    EXPECT_NE(GetStdHandle(STD_OUTPUT_HANDLE), INVALID_HANDLE_VALUE);
}

}  // namespace
