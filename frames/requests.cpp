// Sending a request: the frame, the report of a short write, the " done" line.
#include "requests.h"

#include <cstdio>
#include <iostream>

#include "Serial.h"

// Makes one attempt: after a short write the rest of the frame is not sent again, and the caller
// learns of it through false.
bool send_frame(VySerialPort* port, const std::string& frame) {
    const uint32_t sent = port->send(frame);
    // The port's count must equal the whole frame, sync bytes and checksum included, not just the
    // param length.
    if (sent == frame.size()) return true;
    printf("Uart Send Fail!!!\n");
    std::cout << "str len : " << frame.size() << ", send byte:" << sent << std::endl;
    return false;
}

// Both forms of send_request end here. param must point at row.paramLength readable bytes: the
// row's own id for a command without data, or the caller's buf + 1 for one with data.
bool send_row(VySerialPort* port, uint8_t addr, const RequestCommand& row, const uint8_t* param) {
    // The result is held so that the failure lines, if there are any, come before the closing line
    // and the caller still gets the outcome.
    const bool ok = send_frame(port, build_frame(addr, row.id, param, row.paramLength));
    printf("%s done\n", row.name);
    return ok;
}

// The request functions: one row of the table each.

bool capture_begin(VySerialPort* port, uint8_t addr) { return send_request<0x14>(port, addr); }
// The param is the row's id field, so 0x15 stands in the frame twice, once as the id and once as
// the data.
bool capture_halt(VySerialPort* port, uint8_t addr) { return send_request<0x15>(port, addr); }
bool head_supply_up(VySerialPort* port, uint8_t addr) { return send_request<0x19>(port, addr); }
bool head_supply_down(VySerialPort* port, uint8_t addr) { return send_request<0x1A>(port, addr); }
// get_shoot_time reads the answer under the same id code, 0x31. The two have to change together.
bool capture_span_poll(VySerialPort* port, uint8_t addr) { return send_request<0x31>(port, addr); }
bool periph_bus_poll(VySerialPort* port, uint8_t addr) { return send_request<0x51>(port, addr); }
bool lane_tune_poll(VySerialPort* port, uint8_t addr) { return send_request<0x52>(port, addr); }
bool probe_poll(VySerialPort* port, uint8_t addr) { return send_request<0x53>(port, addr); }
// Its answer is taken by get_fireware_state, which expects 0xBE as well.
bool fireware_state_inquiry(VySerialPort* port, uint8_t addr) { return send_request<0xBE>(port, addr); }
bool store_guard_poll(VySerialPort* port, uint8_t addr) { return send_request<0xDA>(port, addr); }
bool die_rate_poll(VySerialPort* port, uint8_t addr) { return send_request<0xDC>(port, addr); }

// The length comes from the table and is not checked against the buffer. For this row it is 10, so
// buf needs 11 elements, counting the unused element 0.
bool put_pixel_dwell(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x10>(port, addr, buf); }
bool put_batch_dwell(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x11>(port, addr, buf); }
bool set_imaging_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x12>(port, addr, buf); }
bool put_amp_bias(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x13>(port, addr, buf); }
bool put_annex_block(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x21>(port, addr, buf); }
bool put_stage_pose_hi(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x28>(port, addr, buf); }
bool put_extra_word(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x29>(port, addr, buf); }
bool put_stage_pose_lo(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x2A>(port, addr, buf); }
bool put_probe_config(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x59>(port, addr, buf); }
bool set_src_param(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB0>(port, addr, buf); }
bool put_die_config(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB1>(port, addr, buf); }
bool set_kst_9130_node(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB2>(port, addr, buf); }
bool set_memory_conf(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB3>(port, addr, buf); }
bool set_qm_integration_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB4>(port, addr, buf); }
// This block and the flash controller's below are both 10 bytes long, so the compiler cannot tell
// a swapped buffer; only the id code separates the two requests.
bool set_mram_controller_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB5>(port, addr, buf); }
bool set_flash_controller_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB6>(port, addr, buf); }
bool set_isp_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB7>(port, addr, buf); }
bool flash_erase(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xB8>(port, addr, buf); }
// The eight bytes go out in the order they lie in buf, so the caller must already have put the
// address and value in the device's byte order.
bool word_poke(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xBB>(port, addr, buf); }
bool put_lane_skew(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xBC>(port, addr, buf); }
// The longest block sent from here: buf must reach element 1006, which makes 1007 elements.
bool upload_parameter(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xE1>(port, addr, buf); }
// An inquiry that still takes a buffer, because its row carries one data byte. get_work_parameter
// reads the answer.
bool run_config_poll(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0x88>(port, addr, buf); }
bool word_peek(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xDE>(port, addr, buf); }
// Sends six bytes from buf[1..6]; get_download_setting then takes the answer under 0xE3.
bool download_setting(VySerialPort* port, uint8_t addr, const uint8_t* buf) { return send_request<0xE3>(port, addr, buf); }
