#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./run_config_poll.exe COMX [resistor_addr] poll_cmd",
                            {Address::Optional, Field::HexByte, 1}, run_config_poll, get_work_parameter, 24,
                            kDarkGreyBeforeOpen);
}
