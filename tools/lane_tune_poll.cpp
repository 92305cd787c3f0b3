#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./lane_tune_poll.exe COMX [resistor_addr]", {Address::Optional},
                            lane_tune_poll, get_training_result, 240);
}
