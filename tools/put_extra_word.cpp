/*
 * Sends one 32-bit word, high byte first: 0x12345678 fills elements 1 to 4 as 12 34 56 78.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_extra_word.exe COMX 0x????????",
                            {Address::None, Field::HexWord, 1}, put_extra_word, kUsageEndsLine);
}
