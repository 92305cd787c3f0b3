#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./store_guard_poll.exe COMX resistor_addr", {Address::Given},
                            store_guard_poll, get_memory_ecc, 400);
}
