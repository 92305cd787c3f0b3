/*
 * Sends one request from 15 hex bytes; without resistor_addr, byte1 is argument 2 and argc 17.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_stage_pose_hi.exe COMX byte1 byte2 byte3 ... byte15",
                            {Address::None, Field::HexByte, 15}, put_stage_pose_hi);
}
