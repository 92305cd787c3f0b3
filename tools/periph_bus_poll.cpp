#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_inquiry_tool(argc, argv, "useage: ./periph_bus_poll.exe COMX [resistor_addr]", {Address::Optional},
                            periph_bus_poll, get_spi, 104);
}
