#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./capture_span_poll.exe COMX [resistor_addr]", {Address::Optional},
                            capture_span_poll, get_shoot_time, 24);
}
