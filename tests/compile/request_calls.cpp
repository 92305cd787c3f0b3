// Calls of send_request and of an inquiry program's run_inquiry_tool, one
// chosen by CALL when compiled: the right forms must build, and every wrong
// one must be refused with the message that names its fault
// (tests/compile/CMakeLists.txt).
#include "tool.h"
#include "uart_frames.h"

bool call(VySerialPort* port, const uint8_t* buf) {
    (void)buf;
#if CALL == 0  // the right forms: a command without data, and one with its buffer
    return send_request<0x14>(port, 0) && send_request<0x10>(port, 0, buf) && send_request<0xE1>(port, 0, buf);
#elif CALL == 1  // a command with data, called without its buffer
    return send_request<0x10>(port, 0);
#elif CALL == 2  // a command without data, called with a buffer
    return send_request<0x14>(port, 0, buf);
#elif CALL == 3  // an id code that no request has
    return send_request<0x00>(port, 0);
#elif CALL == 4
    return send_request<0xFF>(port, 0, buf);
#elif CALL == 5  // the image-upload frames, which boot_upload builds itself
    return send_request<0xB9>(port, 0);
#elif CALL == 6
    return send_request<0xB9>(port, 0, buf);
#elif CALL == 7  // a literal null buffer
    return send_request<0x10>(port, 0, nullptr);
#endif
    return true;
}

int inquiry(int argc, char** argv) {
    (void)argc;
    (void)argv;
#if CALL == 0  // the right forms: an inquiry without data, and one with, each with room for its answer
    return run_inquiry_tool<0x31, 23>(argc, argv, "useage", {Address::Optional}) +
           run_inquiry_tool<0xDE, 9>(argc, argv, "useage", {Address::Given, Field::HexWord, 1});
#elif CALL == 8  // a request that no answer answers
    return run_inquiry_tool<0x14, 24>(argc, argv, "useage", {Address::None});
#elif CALL == 9  // an answer buffer one element short of the 13-byte answer's param
    return run_inquiry_tool<0xDE, 8>(argc, argv, "useage", {Address::Given, Field::HexWord, 1});
#endif
    return 0;
}
