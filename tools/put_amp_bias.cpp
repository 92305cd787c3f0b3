/*
 * Sends one request built from 32 hex bytes; argc must be 35, resistor_addr included.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_amp_bias.exe COMX resistor_addr byte1 byte2 byte3 ... byte32",
                            {Address::Given, Field::HexByte, 32}, put_amp_bias);
}
