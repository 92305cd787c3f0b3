// What every entry point does alike: the argument-count test with its usage
// text, argument parsing, the open with the device's line settings, and the
// exit status.
//
// Exit status: 0 when the run did what was asked; 1 when the port could not
// be opened, a frame went out short, an answer failed its check or the port
// failed; 2 after the usage text (and its one-character wait) or an argument
// that does not parse.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "Serial.h"

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The arguments of one run, read by position (1 is the port name).
class ToolArgs {
public:
    ToolArgs(int argc, char** argv) : argc_(argc), argv_(argv) {}

    int count() const { return argc_; }
    const char* text(int index) const { return argv_[index]; }

    // "0x" and hexadecimal digits; characters after the digits are ignored,
    // and more than eight digits keep the low 32 bits. On text that does not
    // scan, prints an error line, marks the run bad and returns 0.
    uint32_t hex(int index);
    // A decimal number, optionally signed; as hex() otherwise.
    int32_t dec(int index);

    bool ok() const { return ok_; }

private:
    int argc_;
    char** argv_;
    bool ok_ = true;
};

// The address byte of a program that takes resistor_addr.
inline uint8_t address_byte(uint32_t resistorAddr) { return static_cast<uint8_t>(resistorAddr + 0x10); }

// What a run does once the port is open; returns whether it all went well.
using ToolCommand = std::function<bool(VySerialPort* port)>;

struct ToolUsage {
    const char* text;                    // printed as it stands when the count is wrong
    std::initializer_list<int> counts;   // accepted argument counts, the program's name counted
    bool newline = false;                // the usage text ends its line
};

// The common flow: on a count not in usage.counts, prints the usage text,
// waits for one character on standard input and returns 2. Otherwise `parse`
// reads the arguments (all of them before the port is opened) and returns
// the command; then the port named by argument 1 is opened at 500000 baud,
// 8 data bits, even parity, two stop bits, blocking, the command runs and
// the port is closed.
int run_tool(int argc, char** argv, const ToolUsage& usage,
             const std::function<ToolCommand(ToolArgs& args)>& parse);

// A program whose only argument is the port name and whose command carries
// no data, sent with address byte 0.
int run_action_tool(int argc, char** argv, const char* usage, bool (*command)(VySerialPort*, uint8_t));
