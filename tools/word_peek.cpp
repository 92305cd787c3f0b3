#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./word_peek.exe COMX resistor_addr read_addr",
                            {Address::Given, Field::HexWord, 1}, word_peek, get_reg32, 24);
}
