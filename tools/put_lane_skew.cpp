/*
 * Sends two decimal values cut to a byte each: 300 becomes 44, -1 becomes 255.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_lane_skew.exe COMX resistor_addr channel_id delay_value",
                            {Address::Given, Field::DecimalByte, 2}, put_lane_skew);
}
