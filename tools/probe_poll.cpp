#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./probe_poll.exe COMX [resistor_addr]", {Address::Optional},
                            probe_poll, get_test, 24);
}
