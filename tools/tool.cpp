#include "tool.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

void reject(int index, const char* what, const char* text) {
    printf("Error: argument %d must be %s: %s\n", index, what, text);
}

}  // namespace

uint32_t ToolArgs::hex(int index) {
    const char* text = argv_[index];
    if (text[0] != '0' || text[1] != 'x' || !isxdigit(static_cast<unsigned char>(text[2]))) {
        reject(index, "written 0x followed by hexadecimal digits", text);
        ok_ = false;
        return 0;
    }
    // strtoull saturates on overflow; gather the digits ourselves so that a
    // longer number keeps its low 32 bits.
    uint32_t value = 0;
    for (const char* p = text + 2; isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const char c = *p;
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | digit;
    }
    return value;
}

int32_t ToolArgs::dec(int index) {
    const char* text = argv_[index];
    int32_t value = 0;
    if (sscanf(text, "%d", &value) != 1) {
        reject(index, "a decimal number", text);
        ok_ = false;
        return 0;
    }
    return value;
}

int run_tool(int argc, char** argv, const ToolUsage& usage,
             const std::function<ToolCommand(ToolArgs& args)>& parse) {
    bool counted = false;
    for (int count : usage.counts) counted = counted || count == argc;
    if (!counted) {
        printf(usage.newline ? "%s\n" : "%s", usage.text);
        fflush(stdout);
        getchar();
        return kExitUsage;
    }

    ToolArgs args(argc, argv);
    const char* portName = argv[1];
    const ToolCommand command = parse(args);
    if (!args.ok()) return kExitUsage;

    VySerialPort port;
    if (!port.open(portName, 500000, 2, 8, 2, 1)) {
        printf("%s can not be opened !!!", portName);
        return kExitFailed;
    }
    const bool ok = command(&port);
    port.close();
    return ok ? kExitOk : kExitFailed;
}

int run_action_tool(int argc, char** argv, const char* usage, bool (*command)(VySerialPort*, uint8_t)) {
    return run_tool(argc, argv, {usage, {2}}, [command](ToolArgs&) -> ToolCommand {
        return [command](VySerialPort* port) { return command(port, 0); };
    });
}
