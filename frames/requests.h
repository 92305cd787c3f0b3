// The requests: the table of every request the device understands, the
// steps that send one, and one named function a request.
//
// A request function builds its frame, hands it to VySerialPort::send, and
// prints what happened: "Uart Send Fail!!!" and a count line when the port
// took fewer bytes than the frame holds, then, in every case, its own name
// and " done". It returns true when the whole frame went out. A request
// with data reads elements 1 to N of `buf` (N its row's length) and no
// other; element 0 is never read and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame.h"

class VySerialPort;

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
// id    param source        length  name
inline constexpr RequestCommand kRequestCommands[] = {
    {0x10, ParamSource::Buffer,   10, "put_pixel_dwell"},
    {0x11, ParamSource::Buffer,  103, "put_batch_dwell"},
    {0x12, ParamSource::Buffer,   31, "set_imaging_parameter"},
    {0x13, ParamSource::Buffer,   32, "put_amp_bias"},
    {0x14, ParamSource::IdEcho,    1, "capture_begin"},
    {0x15, ParamSource::IdEcho,    1, "capture_halt"},
    {0x19, ParamSource::IdEcho,    1, "head_supply_up"},
    {0x1A, ParamSource::IdEcho,    1, "head_supply_down"},
    {0x21, ParamSource::Buffer,  136, "put_annex_block"},
    {0x28, ParamSource::Buffer,   15, "put_stage_pose_hi"},
    {0x29, ParamSource::Buffer,    4, "put_extra_word"},
    {0x2A, ParamSource::Buffer,   19, "put_stage_pose_lo"},
    {0x31, ParamSource::IdEcho,    1, "capture_span_poll"},
    {0x51, ParamSource::IdEcho,    1, "periph_bus_poll"},
    {0x52, ParamSource::IdEcho,    1, "lane_tune_poll"},
    {0x53, ParamSource::IdEcho,    1, "probe_poll"},
    {0x59, ParamSource::Buffer,   21, "put_probe_config"},
    {0x88, ParamSource::Buffer,    1, "run_config_poll"},
    {0xB0, ParamSource::Buffer,   34, "set_src_param"},
    {0xB1, ParamSource::Buffer,   26, "put_die_config"},
    {0xB2, ParamSource::Buffer,  188, "set_kst_9130_node"},
    {0xB3, ParamSource::Buffer,  207, "set_memory_conf"},
    {0xB4, ParamSource::Buffer,   20, "set_qm_integration_parameter"},
    {0xB5, ParamSource::Buffer,   10, "set_mram_controller_parameter"},
    {0xB6, ParamSource::Buffer,   10, "set_flash_controller_parameter"},
    {0xB7, ParamSource::Buffer,  350, "set_isp_parameter"},
    {0xB8, ParamSource::Buffer,    6, "flash_erase"},
    {0xB9, ParamSource::Built,  1006, "boot_upload"},
    {0xBA, ParamSource::Buffer,    4, "boot_exec"},
    {0xBB, ParamSource::Buffer,    8, "word_poke"},
    {0xBC, ParamSource::Buffer,    2, "put_lane_skew"},
    {0xBE, ParamSource::IdEcho,    1, "fireware_state_inquiry"},
    {0xDA, ParamSource::IdEcho,    1, "store_guard_poll"},
    {0xDC, ParamSource::IdEcho,    1, "die_rate_poll"},
    {0xDE, ParamSource::Buffer,    4, "word_peek"},
    {0xE1, ParamSource::Buffer, 1006, "upload_parameter"},
    {0xE3, ParamSource::Buffer,    6, "download_setting"},
};
inline constexpr size_t kRequestCommandCount = sizeof kRequestCommands / sizeof kRequestCommands[0];

// The position of a request id code's row, or kRequestCommandCount.
constexpr size_t request_index(uint8_t id) { return row_index(kRequestCommands, &RequestCommand::id, id); }

// The row of a request id code, or null.
constexpr const RequestCommand* find_request(uint8_t id) {
    return request_index(id) < kRequestCommandCount ? &kRequestCommands[request_index(id)] : nullptr;
}

// Sends one frame and prints the failure lines when it went out short.
// Returns whether all of it went out. Prints no " done" line.
bool send_frame(VySerialPort* port, const std::string& frame);

// Builds the request of `row` with `param` (paramLength bytes), sends it and
// prints the report and the " done" line. Reached only through
// send_request, which has checked the row.
bool send_row(VySerialPort* port, uint8_t addr, const RequestCommand& row, const uint8_t* param);

// The request of id code Id. Which of the two forms a row takes is settled
// when the program is compiled: a command without data has no buffer, a
// command with data must have one, and an id with no row, or the
// image-upload row, builds neither.
template <uint8_t Id>
bool send_request(VySerialPort* port, uint8_t addr) {
    // An index, not a pointer: GCC's sanitizers make a pointer test no constant.
    constexpr size_t index = request_index(Id);
    static_assert(index < kRequestCommandCount, "no request has this id code");
    static_assert(kRequestCommands[index].source != ParamSource::Built,
                  "the image upload builds its own frames: boot_upload sends them");
    static_assert(kRequestCommands[index].source == ParamSource::IdEcho,
                  "this request carries data: pass its buffer");
    return send_row(port, addr, kRequestCommands[index], &kRequestCommands[index].id);
}

template <uint8_t Id>
bool send_request(VySerialPort* port, uint8_t addr, const uint8_t* buf) {
    constexpr size_t index = request_index(Id);
    static_assert(index < kRequestCommandCount, "no request has this id code");
    static_assert(kRequestCommands[index].source != ParamSource::Built,
                  "the image upload builds its own frames: boot_upload sends them");
    static_assert(kRequestCommands[index].source == ParamSource::Buffer, "this request takes no buffer");
    return send_row(port, addr, kRequestCommands[index], buf + 1);
}

template <uint8_t Id>
bool send_request(VySerialPort* port, uint8_t addr, std::nullptr_t) = delete;

// Actions: commands without data.
bool capture_begin(VySerialPort* port, uint8_t addr);     // start image acquisition
bool capture_halt(VySerialPort* port, uint8_t addr);      // stop image acquisition
bool head_supply_up(VySerialPort* port, uint8_t addr);    // sensor power on
bool head_supply_down(VySerialPort* port, uint8_t addr);  // sensor power off

// Imaging settings: one block of buf[1..N] each.
bool put_pixel_dwell(VySerialPort* port, uint8_t addr, const uint8_t* buf);        // integration time, 10
bool put_batch_dwell(VySerialPort* port, uint8_t addr, const uint8_t* buf);        // integration time, 103
bool set_imaging_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf);  // imaging parameter, 31
bool put_amp_bias(VySerialPort* port, uint8_t addr, const uint8_t* buf);           // gain and offset, 32
bool put_annex_block(VySerialPort* port, uint8_t addr, const uint8_t* buf);        // auxiliary data, 136
bool put_stage_pose_hi(VySerialPort* port, uint8_t addr, const uint8_t* buf);      // motion position, 15
bool put_extra_word(VySerialPort* port, uint8_t addr, const uint8_t* buf);         // one 32-bit value, 4
bool put_stage_pose_lo(VySerialPort* port, uint8_t addr, const uint8_t* buf);      // motion position, 19
bool put_probe_config(VySerialPort* port, uint8_t addr, const uint8_t* buf);       // test parameters, 21

// Configuration: one block of buf[1..N] each.
bool set_src_param(VySerialPort* port, uint8_t addr, const uint8_t* buf);                   // 34
bool put_die_config(VySerialPort* port, uint8_t addr, const uint8_t* buf);                  // chip, 26
bool set_kst_9130_node(VySerialPort* port, uint8_t addr, const uint8_t* buf);               // 188
bool set_memory_conf(VySerialPort* port, uint8_t addr, const uint8_t* buf);                 // 207
bool set_qm_integration_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf);    // 20
bool set_mram_controller_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf);   // 10
bool set_flash_controller_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf);  // 10
bool set_isp_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf);               // 350
bool flash_erase(VySerialPort* port, uint8_t addr, const uint8_t* buf);                     // 6
bool word_poke(VySerialPort* port, uint8_t addr, const uint8_t* buf);      // address, value: 8
bool put_lane_skew(VySerialPort* port, uint8_t addr, const uint8_t* buf);  // channel, delay: 2
bool upload_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf);                // 1006

// Inquiries: each asks for one answer, which its reader then takes.
bool capture_span_poll(VySerialPort* port, uint8_t addr);       // acquisition times
bool periph_bus_poll(VySerialPort* port, uint8_t addr);         // SPI block
bool lane_tune_poll(VySerialPort* port, uint8_t addr);          // training result
bool probe_poll(VySerialPort* port, uint8_t addr);              // test block
bool run_config_poll(VySerialPort* port, uint8_t addr, const uint8_t* buf);  // work parameters: poll_cmd in buf[1]
bool fireware_state_inquiry(VySerialPort* port, uint8_t addr);  // firmware state
bool store_guard_poll(VySerialPort* port, uint8_t addr);        // memory ECC block
bool die_rate_poll(VySerialPort* port, uint8_t addr);           // clock frequencies
bool word_peek(VySerialPort* port, uint8_t addr, const uint8_t* buf);         // register: address in buf[1..4]
bool download_setting(VySerialPort* port, uint8_t addr, const uint8_t* buf);  // download setting: buf[1..6]

// The two forms of a request function.
using PlainRequest = bool (*)(VySerialPort* port, uint8_t addr);
using DataRequest = bool (*)(VySerialPort* port, uint8_t addr, const uint8_t* buf);
