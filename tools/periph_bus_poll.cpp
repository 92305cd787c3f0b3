#include "tool.h"

// periph_bus_poll, then get_spi: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0x51, 104>(argc, argv, "useage: ./periph_bus_poll.exe COMX [resistor_addr]",
                                       {Address::Optional});
}
