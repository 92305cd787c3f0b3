// What every entry point does alike: the argument-count test with its usage
// text, argument parsing, the address byte and the payload buffer, the open
// with the device's line settings, the command, and the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Serial.h"
#include "answers.h"
#include "requests.h"

// The exit status of every program; what each one means is in the README's
// "Exit status" table.
enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The arguments of one run, read by position (1 is the port name).
class ToolArgs {
public:
    ToolArgs(int argc, char** argv) : argc_(argc), argv_(argv) {}

    int count() const { return argc_; }
    const char* text(int index) const { return argv_[index]; }

    // "0x" and hexadecimal digits, as the scan of "0x%x" reads them: a
    // second "0x" or "0X" before the digits is passed over ("0x0x12" is
    // 0x12), characters after the digits are ignored, and more than eight
    // digits keep the low 32 bits. A blank or a sign after "0x", which the
    // scan would take, is refused: on text that does not scan so, prints an
    // error line, marks the run bad and returns 0.
    uint32_t hex(int index);
    // A decimal number as "%d" reads it (leading blanks, an optional sign,
    // digits; what follows is ignored), its value taken modulo 2^32 on every
    // platform: "2147483648" is -2147483648, "4294967297" is 1. As hex()
    // otherwise.
    int32_t dec(int index);

    bool ok() const { return ok_; }

private:
    int argc_;
    char** argv_;
    bool ok_ = true;
};

// The address byte of a program that takes resistor_addr.
inline uint8_t address_byte(uint32_t resistorAddr) { return static_cast<uint8_t>(resistorAddr + 0x10); }

// How a program forms its address byte.
enum class Address : uint8_t {
    None,      // it takes no resistor_addr: 0
    Given,     // argument 2 is resistor_addr: address_byte(resistor_addr)
    Optional,  // argument 2 is resistor_addr at the higher of its two argument
               // counts; at the lower it is left out, and the byte is 0
};

// What the arguments after the port name (and resistor_addr) are; they fill
// the payload buffer from element 1 on, in argument order.
enum class Field : uint8_t {
    HexByte,      // "0x..."; its low 8 bits, one element
    HexWord,      // "0x..."; 32 bits, four elements, most significant byte first
    DecimalByte,  // a decimal number; its low 8 bits, one element
};

// A program's arguments after the port name. Its accepted argument counts
// follow from it: 2 for the program name and the port, 1 more for a given
// resistor_addr (both where it is optional), and `count` more.
struct Layout {
    Address address;
    Field field = Field::HexByte;
    int count = 0;
};

// The arguments of a run as parsed, held at full width until the port is open.
struct Payload {
    bool addressGiven = false;  // resistor_addr was given
    uint32_t resistorAddr = 0;
    Field field = Field::HexByte;
    std::vector<uint32_t> values;

    // The address byte: address_byte(resistorAddr) when it was given, else 0.
    uint8_t addr() const { return addressGiven ? address_byte(resistorAddr) : 0; }

    // How many buffer elements the values fill, from element 1 on.
    size_t size() const;
    // Writes elements 1 to size() of buf; element 0 is not written.
    void fill(uint8_t* buf) const;
};

// What a run does once the port is open; returns whether it all went well.
using ToolCommand = std::function<bool(VySerialPort* port)>;

// Choices of a program beyond the common flow.
enum ToolOption : unsigned {
    kUsageEndsLine = 1u << 0,        // the usage text is a line of its own
    kDarkGreyBeforeOpen = 1u << 1,   // dark grey once the arguments are parsed, before the open
    kWaitAfterFailedOpen = 1u << 2,  // a failed open also waits for one character
};

struct ToolSpec {
    const char* usage;        // printed as it stands when the count is wrong
    std::vector<int> counts;  // accepted argument counts, the program's name counted
    unsigned options = 0;     // ToolOption bits
};

// The common flow: on a count not in spec.counts, prints the usage text,
// waits for one character on standard input and returns 2. Otherwise `parse`
// reads the arguments (all of them before the port is opened) and returns
// the command; then the port named by argument 1 is opened with the board's
// line settings (kDeviceLine, device_line.h), the command runs and the port
// is closed.
int run_tool(int argc, char** argv, const ToolSpec& spec,
             const std::function<ToolCommand(ToolArgs& args)>& parse);

// A request function of either form.
class Request {
public:
    Request(PlainRequest plain) : plain_(plain) {}
    Request(DataRequest data) : data_(data) {}
    bool operator()(VySerialPort* port, uint8_t addr, const uint8_t* buf) const {
        return plain_ ? plain_(port, addr) : data_(port, addr, buf);
    }

private:
    PlainRequest plain_ = nullptr;
    DataRequest data_ = nullptr;
};

// A program that sends one request built from its arguments.
int run_request_tool(int argc, char** argv, const char* usage, const Layout& layout, Request request,
                     unsigned options = 0);

// A program that sends one inquiry and takes its answer with `reader`, into
// an answer buffer of `answerSize` elements that starts all zero; the
// reader's display flag is 1. The reader runs whatever the send did.
int run_inquiry_tool(int argc, char** argv, const char* usage, const Layout& layout, Request request,
                     AnswerReader reader, size_t answerSize, unsigned options = 0);

// The request function of id code Id, in the form its row takes.
template <uint8_t Id>
Request request_of() {
    if constexpr (kRequestCommands[request_index(Id)].source == ParamSource::IdEcho)
        return static_cast<PlainRequest>(send_request<Id>);
    else
        return static_cast<DataRequest>(send_request<Id>);
}

// The program of inquiry Inquiry: its request, and the reader of the
// answer the table pairs with it, into an answer buffer of AnswerSize
// elements. An inquiry that no answer answers, or a buffer too small for
// the answer, does not build.
template <uint8_t Inquiry, size_t AnswerSize>
int run_inquiry_tool(int argc, char** argv, const char* usage, const Layout& layout, unsigned options = 0) {
    constexpr size_t row = inquiry_index(Inquiry);
    static_assert(row < kAnswerCount, "no answer answers this request");
    static_assert(AnswerSize >= expected_frame_len[row].length - kFrameOverhead + 1,
                  "the answer buffer cannot hold the answer's param");
    return run_inquiry_tool(argc, argv, usage, layout, request_of<Inquiry>(), read_answer<Inquiry>, AnswerSize,
                            options);
}

// What image_push shows once the image is started: the text of each read of
// the port, up to its first zero byte and with nothing added, on the console
// at once. A read that brings nothing shows nothing. Runs until a read
// fails (the port is gone), then reports it (port_failed) and returns false.
bool show_device_text(VySerialPort* port);

// Prints "Error: the serial port failed" for a run that ends because its
// port has failed; returns false, the run's result.
bool port_failed();
