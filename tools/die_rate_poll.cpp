#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./die_rate_poll.exe COMX resistor_addr", {Address::Given},
                            die_rate_poll, get_chip_clock_frequency, 88);
}
