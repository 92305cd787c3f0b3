#include "tool.h"

// lane_tune_poll, then get_training_result: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0x52, 240>(argc, argv, "useage: ./lane_tune_poll.exe COMX [resistor_addr]",
                                       {Address::Optional});
}
