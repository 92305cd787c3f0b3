/*
 * Turns a request id code into a frame and writes it to the serial port. The table gives each id
 * its param source and length; send_request looks up the row, picks the param bytes, has
 * build_frame wrap them, and passes the result to send_frame, which compares the port's count with
 * the frame size. Nothing is kept between calls, and the table is constant.
 */
#include "uart_frames.h"

#include <cstdio>
#include <iostream>

using P = ParamSource;

// id    param source   length  name
const RequestCommand kRequestCommands[] = {
    {0x10, P::Buffer, 10, "put_pixel_dwell"},
    {0x11, P::Buffer, 103, "put_batch_dwell"},
    {0x12, P::Buffer, 31, "set_imaging_parameter"},
    {0x13, P::Buffer, 32, "put_amp_bias"},
    {0x14, P::IdEcho, 1, "capture_begin"},
    {0x15, P::IdEcho, 1, "capture_halt"},
    {0x19, P::IdEcho, 1, "head_supply_up"},
    {0x1A, P::IdEcho, 1, "head_supply_down"},
    {0x21, P::Buffer, 136, "put_annex_block"},
    {0x28, P::Buffer, 15, "put_stage_pose_hi"},
    {0x29, P::Buffer, 4, "put_extra_word"},
    {0x2A, P::Buffer, 19, "put_stage_pose_lo"},
    {0x31, P::IdEcho, 1, "capture_span_poll"},
    {0x51, P::IdEcho, 1, "periph_bus_poll"},
    {0x52, P::IdEcho, 1, "lane_tune_poll"},
    {0x53, P::IdEcho, 1, "probe_poll"},
    {0x59, P::Buffer, 21, "put_probe_config"},
    {0x88, P::Buffer, 1, "run_config_poll"},
    {0xB0, P::Buffer, 34, "set_src_param"},
    {0xB1, P::Buffer, 26, "put_die_config"},
    {0xB2, P::Buffer, 188, "set_kst_9130_node"},
    {0xB3, P::Buffer, 207, "set_memory_conf"},
    {0xB4, P::Buffer, 20, "set_qm_integration_parameter"},
    {0xB5, P::Buffer, 10, "set_mram_controller_parameter"},
    {0xB6, P::Buffer, 10, "set_flash_controller_parameter"},
    {0xB7, P::Buffer, 350, "set_isp_parameter"},
    {0xB8, P::Buffer, 6, "flash_erase"},
    {0xB9, P::Built, 1006, "boot_upload"},
    {0xBA, P::Buffer, 4, "boot_exec"},
    {0xBB, P::Buffer, 8, "word_poke"},
    {0xBC, P::Buffer, 2, "put_lane_skew"},
    {0xBE, P::IdEcho, 1, "fireware_state_inquiry"},
    {0xDA, P::IdEcho, 1, "store_guard_poll"},
    {0xDC, P::IdEcho, 1, "die_rate_poll"},
    {0xDE, P::Buffer, 4, "word_peek"},
    {0xE1, P::Buffer, 1006, "upload_parameter"},
    {0xE3, P::Buffer, 6, "download_setting"},
};
const size_t kRequestCommandCount = sizeof kRequestCommands / sizeof kRequestCommands[0];

const RequestCommand* find_request(uint8_t id) {
    // Each id stands in one row only, so the first match is the answer and the order of rows does
    // not matter here.
    for (const RequestCommand& row : kRequestCommands)
        if (row.id == id) return &row;
    return nullptr;
}

uint8_t frame_checksum(const std::string& frame) {
    unsigned sum = 0;
    // Skips the two sync bytes and the last byte, which is the checksum's own place. Writing i + 1
    // < size() keeps an empty frame from wrapping below zero, and the cast stops bytes from 0x80
    // up from counting as negative.
    for (size_t i = 2; i + 1 < frame.size(); ++i) sum += static_cast<uint8_t>(frame[i]);
    // Only the low eight bits are kept: a sum of 0x102 gives 0x02.
    return static_cast<uint8_t>(sum);
}

std::string build_frame(uint8_t addr, uint8_t id, const uint8_t* param, size_t paramLength) {
    std::string frame;
    frame.reserve(paramLength + kFrameOverhead);
    frame += static_cast<char>(kSync0);
    frame += static_cast<char>(kSync1);
    frame += static_cast<char>(addr);
    frame += static_cast<char>(id);
    frame.append(reinterpret_cast<const char*>(param), paramLength);
    // The checksum's place must exist before the sum is taken. Without it frame_checksum would
    // leave out the last param byte, and the next line would overwrite that byte.
    frame += '\0';
    frame.back() = static_cast<char>(frame_checksum(frame));
    return frame;
}

bool send_frame(VySerialPort* port, const std::string& frame) {
    const uint32_t sent = port->send(frame);
    if (sent == frame.size()) return true;
    printf("Uart Send Fail!!!\n");
    std::cout << "str len : " << frame.size() << ", send byte:" << sent << std::endl;
    return false;
}

bool send_request(VySerialPort* port, uint8_t addr, uint8_t id, const uint8_t* buf) {
    const RequestCommand* row = find_request(id);
    // An IdEcho row has length 1, so its own id field serves as the param and buf is not touched.
    // That is why the calls below can leave the buffer out.
    const uint8_t* param = row->source == P::IdEcho ? &row->id : buf + 1;
    const bool ok = send_frame(port, build_frame(addr, id, param, row->paramLength));
    printf("%s done\n", row->name);
    return ok;
}

// With addr 0x01 the bytes after the sync pair are 01 14 14 and the checksum 29.
bool capture_begin(VySerialPort* port, uint8_t addr) { return send_request(port, addr, 0x14); }
bool capture_halt(VySerialPort* port, uint8_t addr) { return send_request(port, addr, 0x15); }
bool head_supply_up(VySerialPort* port, uint8_t addr) { return send_request(port, addr, 0x19); }
bool head_supply_down(VySerialPort* port, uint8_t addr) { return send_request(port, addr, 0x1A); }
