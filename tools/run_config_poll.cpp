#include "tool.h"

// run_config_poll, then get_work_parameter: the reader the answer table pairs with the inquiry.
int main(int argc, char** argv) {
    return run_inquiry_tool<0x88, 24>(argc, argv, "useage: ./run_config_poll.exe COMX [resistor_addr] poll_cmd",
                                      {Address::Optional, Field::HexByte, 1}, kDarkGreyBeforeOpen);
}
