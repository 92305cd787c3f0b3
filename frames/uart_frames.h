// The device frame protocol.
//
// Every exchange is a UartFrame, in both directions:
//   0x55 0xAA  addr  id  param (1 to 1006 bytes)  checksum
// The checksum is the low 8 bits of addr + id + every param byte (the sync
// code is not summed); image-upload frames carry 0x00 in its place. Frames
// are byte strings (std::string): a zero byte is data.
//
// A request function builds its frame, hands it to VySerialPort::send, and
// prints what happened: "Uart Send Fail!!!" and a count line when the port
// took fewer bytes than the frame holds, then, in every case, its own name
// and " done". It returns true when the whole frame went out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Serial.h"

constexpr uint8_t kSync0 = 0x55;
constexpr uint8_t kSync1 = 0xAA;
constexpr size_t kFrameOverhead = 5;    // sync code, address, id code, checksum
constexpr size_t kMaxFrameLength = 1011;

// Where a request's param comes from.
enum class ParamSource : uint8_t {
    IdEcho,  // a command without data sends its id code once more
    Buffer,  // elements 1..paramLength of the caller's buffer (element 0 never)
    Built,   // built by the function itself (the image-upload frames)
};

struct RequestCommand {
    uint8_t id;
    ParamSource source;
    uint16_t paramLength;
    const char* name;  // also the text of its " done" line
};

// Every request the device understands, in order of id code.
extern const RequestCommand kRequestCommands[];
extern const size_t kRequestCommandCount;

// The row of a request id code, or null.
const RequestCommand* find_request(uint8_t id);

// The low 8 bits of the sum of bytes [2, length - 1) of a frame, that is of
// its address, id code and param.
uint8_t frame_checksum(const std::string& frame);

// 0x55 0xAA addr id param checksum.
std::string build_frame(uint8_t addr, uint8_t id, const uint8_t* param, size_t paramLength);

// Sends one frame and prints the failure lines when it went out short.
// Returns whether all of it went out. Prints no " done" line.
bool send_frame(VySerialPort* port, const std::string& frame);

// Builds the request of the row `id` (param from buf where the row says so),
// sends it and prints the report and the " done" line.
bool send_request(VySerialPort* port, uint8_t addr, uint8_t id, const uint8_t* buf = nullptr);

// Actions: commands without data.
bool capture_begin(VySerialPort* port, uint8_t addr);     // start image acquisition
bool capture_halt(VySerialPort* port, uint8_t addr);      // stop image acquisition
bool head_supply_up(VySerialPort* port, uint8_t addr);    // sensor power on
bool head_supply_down(VySerialPort* port, uint8_t addr);  // sensor power off
