#include "tool.h"

// word_peek, then get_reg32: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0xDE, 24>(argc, argv, "useage: ./word_peek.exe COMX resistor_addr read_addr",
                                      {Address::Given, Field::HexWord, 1});
}
