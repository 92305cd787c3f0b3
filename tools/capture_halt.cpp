/*
 * Sends the capture_halt frame, address byte 0x00, to the port named.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv, "useage: ./capture_halt.exe COMX", {Address::None}, capture_halt);
}
