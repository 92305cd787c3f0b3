/*
 * Sends one request from 136 hex bytes, with address byte 0; argc must be 138.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_annex_block.exe COMX byte1 byte2 byte3 ... byte136",
                            {Address::None, Field::HexByte, 136}, put_annex_block);
}
