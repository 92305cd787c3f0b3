/*
 * Sends one request from 26 hex bytes; only low 8 bits count, so 0x1ff becomes 0xff.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_die_config.exe COMX resistor_addr byte1 byte2 byte3 ... byte25 byte26",
                            {Address::Given, Field::HexByte, 26}, put_die_config);
}
