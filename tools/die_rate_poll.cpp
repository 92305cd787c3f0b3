#include "tool.h"

// die_rate_poll, then get_chip_clock_frequency: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0xDC, 88>(argc, argv, "useage: ./die_rate_poll.exe COMX resistor_addr", {Address::Given});
}
