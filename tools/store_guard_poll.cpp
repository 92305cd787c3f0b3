#include "tool.h"

// store_guard_poll, then get_memory_ecc: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0xDA, 400>(argc, argv, "useage: ./store_guard_poll.exe COMX resistor_addr",
                                       {Address::Given});
}
