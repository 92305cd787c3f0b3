#include "tool.h"

// capture_span_poll, then get_shoot_time: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0x31, 24>(argc, argv, "useage: ./capture_span_poll.exe COMX [resistor_addr]",
                                      {Address::Optional});
}
