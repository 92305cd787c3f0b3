// The common flow of the entry points: counts, arguments, the open, the command.
#include "tool.h"

#include <cctype>
#include <cstdio>

#include "Console.h"
#include "device_line.h"
#include "frame.h"

namespace {

void reject(int index, const char* what, const char* text) {
    printf("Error: argument %d must be %s: %s\n", index, what, text);
}

// The argument counts a layout accepts, the program's name counted.
std::vector<int> counts_of(const Layout& layout) {
    const int fixed = 2 + layout.count;
    switch (layout.address) {
    case Address::None: return {fixed};
    case Address::Given: return {fixed + 1};
    case Address::Optional: return {fixed, fixed + 1};
    }
    return {};
}

Payload parse_payload(ToolArgs& args, const Layout& layout) {
    Payload payload;
    payload.field = layout.field;
    int next = 2;
    payload.addressGiven = layout.address == Address::Given ||
                           (layout.address == Address::Optional && args.count() == 3 + layout.count);
    if (payload.addressGiven) payload.resistorAddr = args.hex(next++);
    for (int i = 0; i < layout.count; ++i, ++next)
        payload.values.push_back(layout.field == Field::DecimalByte ? static_cast<uint32_t>(args.dec(next))
                                                                    : args.hex(next));
    return payload;
}

}  // namespace

uint32_t ToolArgs::hex(int index) {
    const char* text = argv_[index];
    if (text[0] != '0' || text[1] != 'x' || !isxdigit(static_cast<unsigned char>(text[2]))) {
        reject(index, "written 0x followed by hexadecimal digits", text);
        ok_ = false;
        return 0;
    }
    const char* digits = text + 2;
    // The scan of "0x%x" takes a second prefix, of either case, when a digit
    // follows it: "0x0x12" is 0x12, while "0x0x" and "0x0xg" are 0.
    if (digits[0] == '0' && (digits[1] | 0x20) == 'x' && isxdigit(static_cast<unsigned char>(digits[2])))
        digits += 2;
    // strtoull saturates on overflow; gather the digits ourselves so that a
    // longer number keeps its low 32 bits.
    uint32_t value = 0;
    for (const char* p = digits; isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const char c = *p;
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | digit;
    }
    return value;
}

int32_t ToolArgs::dec(int index) {
    const char* text = argv_[index];
    // What "%d" takes: blanks, an optional sign, then decimal digits. The
    // scan's own value is undefined outside 32 bits (and glibc and the
    // Windows runtime disagree there), so the digits are gathered modulo 2^32.
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!isdigit(static_cast<unsigned char>(*p))) {
        reject(index, "a decimal number", text);
        ok_ = false;
        return 0;
    }
    uint32_t value = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

size_t Payload::size() const { return values.size() * (field == Field::HexWord ? 4 : 1); }

void Payload::fill(uint8_t* buf) const {
    uint8_t* at = buf + 1;
    for (uint32_t value : values) {
        if (field == Field::HexWord) {
            put_be32(at, value);
            at += 4;
        } else {
            *at++ = static_cast<uint8_t>(value);
        }
    }
}

int run_tool(int argc, char** argv, const ToolSpec& spec,
             const std::function<ToolCommand(ToolArgs& args)>& parse) {
    bool counted = false;
    for (int count : spec.counts) counted = counted || count == argc;
    if (!counted) {
        printf(spec.options & kUsageEndsLine ? "%s\n" : "%s", spec.usage);
        fflush(stdout);
        getchar();
        return kExitUsage;
    }

    ToolArgs args(argc, argv);
    const char* portName = argv[1];
    const ToolCommand command = parse(args);
    if (!args.ok()) return kExitUsage;
    if (spec.options & kDarkGreyBeforeOpen) setConsoleColour(kColourDarkGrey);

    VySerialPort port;
    if (!port.open(portName, kDeviceLine.baudRate, kDeviceLine.parity, kDeviceLine.dataBits, kDeviceLine.stopBits,
                   kDeviceLine.syncFlag)) {
        printf("%s can not be opened !!!", portName);
        if (spec.options & kWaitAfterFailedOpen) {
            fflush(stdout);
            getchar();
        }
        return kExitFailed;
    }
    const bool ok = command(&port);
    port.close();
    return ok ? kExitOk : kExitFailed;
}

namespace {

// One request built from the arguments, and, where the program has one,
// its reader.
int run_exchange(int argc, char** argv, const char* usage, const Layout& layout, Request request,
                 AnswerReader reader, size_t answerSize, unsigned options) {
    return run_tool(argc, argv, {usage, counts_of(layout), options}, [&](ToolArgs& args) -> ToolCommand {
        const Payload payload = parse_payload(args, layout);
        return [payload, request, reader, answerSize](VySerialPort* port) {
            std::vector<uint8_t> buf(1 + payload.size());
            payload.fill(buf.data());
            const uint8_t addr = payload.addr();
            const bool sent = request(port, addr, buf.data());
            if (!reader) return sent;
            // Zeros, not whatever was there, show in a readout after a failed check.
            std::vector<uint8_t> answer(answerSize, 0);
            const bool answered = reader(port, addr, answer.data(), 1);
            return sent && answered;
        };
    });
}

}  // namespace

int run_request_tool(int argc, char** argv, const char* usage, const Layout& layout, Request request,
                     unsigned options) {
    return run_exchange(argc, argv, usage, layout, request, nullptr, 0, options);
}

int run_inquiry_tool(int argc, char** argv, const char* usage, const Layout& layout, Request request,
                     AnswerReader reader, size_t answerSize, unsigned options) {
    return run_exchange(argc, argv, usage, layout, request, reader, answerSize, options);
}

bool show_device_text(VySerialPort* port) {
    std::string text;
    while (port->receiveInto(text)) {
        printf("%s", text.c_str());
        fflush(stdout);
    }
    return port_failed();
}

bool port_failed() {
    printf("Error: the serial port failed\n");
    fflush(stdout);
    return false;
}
