#include "tool.h"

// probe_poll, then get_test: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0x53, 24>(argc, argv, "useage: ./probe_poll.exe COMX [resistor_addr]", {Address::Optional});
}
