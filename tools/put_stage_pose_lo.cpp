/*
 * Sends one request from 19 hex bytes, all parsed before the port opens; argc must be 21.
 */
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    return run_request_tool(argc, argv,
                            "useage: ./put_stage_pose_lo.exe COMX byte1 byte2 byte3 ... byte19",
                            {Address::None, Field::HexByte, 19}, put_stage_pose_lo);
}
