/*
 * Sends one request from 21 hex bytes; resistor_addr 0x01 gives address byte 0x11.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_probe_config.exe COMX resistor_addr byte1 byte2 byte3 ... byte21",
                            {Address::Given, Field::HexByte, 21}, put_probe_config);
}
