/*
 * Sends one request with address byte 0 and no payload values.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv, "useage: ./head_supply_down.exe COMX", {Address::None}, head_supply_down);
}
