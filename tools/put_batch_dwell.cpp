/*
 * Sends one request whose 103 hex bytes fill buffer elements 1 to 103, in argument order.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_batch_dwell.exe COMX resistor_addr byte1 byte2 byte3 ... byte103",
                            {Address::Given, Field::HexByte, 103}, put_batch_dwell);
}
