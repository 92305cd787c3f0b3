/*
 * Sends two words, high byte first: write_addr in elements 1 to 4, write_data in 5 to 8.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./word_poke.exe COMX resistor_addr write_addr write_data",
                            {Address::Given, Field::HexWord, 2}, word_poke);
}
