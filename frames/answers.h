// The answers: the table of every answer the device sends, the answer
// check, the readers that take an inquiry's answer, and their readouts.
//
// An inquiry's answer is one UartFrame, taken by the inquiry's reader right
// after the request, with the same address byte. A reader makes one
// VySerialPort::receive, checks what came with parse_frame and then, when
// print_flag is non-zero, sets the console colour to bright red (0x0C),
// prints its row's readout, if it has one, from buf as it then stands (also
// after a failed check), and sets dark grey (0x08). With print_flag 0 it
// prints nothing but the check's error line and leaves the colour alone.
//
// A reader returns whether the answer passed its check. It writes the
// answer's param to buf[1 .. length - 5], so buf holds at least length - 4
// elements; element 0 is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame.h"
#include "requests.h"

class VySerialPort;

// A readout: prints what buf holds, the answer's param from element 1 on.
using Readout = void (*)(const uint8_t* buf);

//   show_reg32: "read(0x%08x)=0x%08x" with the register address and value the
//     answer carries, each most significant byte first.
//   show_fireware_state: the four nibbles of buf[1..2] in decimal, then
//     buf[3] and buf[4] in hex, one labelled line each.
//   show_shoot_time: the start and stop line numbers and times (signed, as
//     the board's counters are printed), then the line frequency in kHz, or
//     an error line when the stop time is not after the start time.
//   show_chip_clock_frequency: one line per clock of kClockNames, in kHz.
void show_reg32(const uint8_t* buf);
void show_fireware_state(const uint8_t* buf);
void show_shoot_time(const uint8_t* buf);
void show_chip_clock_frequency(const uint8_t* buf);

// One answer the device sends.
struct AnswerFrame {
    uint8_t id;
    uint16_t length;  // the whole frame: param length + 5
    uint8_t inquiry;  // the request it answers, or kNoInquiry
    Readout readout;  // what its reader shows, or null
};
constexpr uint8_t kNoInquiry = 0x00;  // no request has this id code

// Every answer the device sends, in order of id code. 0x59 has the id code
// and length of the test-parameter request and answers no inquiry.
// id    length  inquiry     readout
inline constexpr AnswerFrame expected_frame_len[] = {
    {0x33,   27,  0x31,       show_shoot_time},
    {0x56,   98,  0x51,       nullptr},
    {0x57,  235,  0x52,       nullptr},
    {0x58,   21,  0x53,       nullptr},
    {0x59,   26,  kNoInquiry, nullptr},
    {0x73,   27,  0x88,       nullptr},
    {0xBF,  122,  0xBE,       show_fireware_state},
    {0xDB,  395,  0xDA,       nullptr},
    {0xDD,   83,  0xDC,       show_chip_clock_frequency},
    {0xDF,   13,  0xDE,       show_reg32},
    {0xE4, 1011,  0xE3,       nullptr},
};
inline constexpr size_t kAnswerCount = sizeof expected_frame_len / sizeof expected_frame_len[0];

// The position of an answer id code's row, or kAnswerCount.
constexpr size_t answer_index(uint8_t id) { return row_index(expected_frame_len, &AnswerFrame::id, id); }

// The position of the row that answers the request id code, or kAnswerCount.
constexpr size_t inquiry_index(uint8_t requestId) {
    return requestId == kNoInquiry ? kAnswerCount : row_index(expected_frame_len, &AnswerFrame::inquiry, requestId);
}

// Each answer fits the one read of 1024 bytes, and answers a request that
// exists.
constexpr bool answers_are_sound() {
    if (request_index(kNoInquiry) != kRequestCommandCount) return false;
    for (size_t i = 0; i < kAnswerCount; ++i) {
        const AnswerFrame& row = expected_frame_len[i];
        if (row.length <= kFrameOverhead || row.length > kMaxFrameLength) return false;
        if (row.inquiry != kNoInquiry && request_index(row.inquiry) == kRequestCommandCount) return false;
    }
    return true;
}
static_assert(answers_are_sound(), "the answer table disagrees with the request table");

// The answer check. Looks up the length by `id` (not by any byte of the
// frame), then compares the sync code, the address byte with `addr`, the id
// code with `id` and the length, in that order; a byte the frame does not
// reach fails its comparison. Then copies the param to buf[1 .. length - 5]
// while summing, and compares the checksum, so a checksum error leaves the
// received param in buf. The first failed step prints its one line and ends
// the check; an id with no row prints "Error!!! Get unexpected id code" and
// looks at nothing. Returns whether every step passed; prints nothing then.
bool parse_frame(std::string frame, uint8_t addr, uint8_t id, uint8_t* buf);

// A reader: takes the answer to its inquiry into buf.
using AnswerReader = bool (*)(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);

// The steps every reader takes, with the answer id code of its row.
bool take_answer(VySerialPort* port, uint8_t addr, uint8_t id, uint8_t* buf, uint8_t print_flag,
                 Readout readout);

// The reader of the answer to request Inquiry: the steps with the answer id
// code and the readout of that row.
template <uint8_t Inquiry>
bool read_answer(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    constexpr size_t index = inquiry_index(Inquiry);
    static_assert(index < kAnswerCount, "no answer answers this request");
    return take_answer(port, addr, expected_frame_len[index].id, buf, print_flag, expected_frame_len[index].readout);
}

// The readers by name, each the reader of one row: the answer's param is
// left in buf, and shown by the four with a readout.
bool get_spi(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);                   // SPI block
bool get_training_result(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);       // training
bool get_test(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);                  // test block
bool get_work_parameter(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);        // work
bool get_memory_ecc(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);            // memory ECC
bool get_download_setting(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);      // download
bool get_reg32(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);                 // register
bool get_fireware_state(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);        // firmware
bool get_shoot_time(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);            // times
bool get_chip_clock_frequency(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);  // clocks

// Where an acquisition started or stopped, as the acquisition-time answer
// (0x33) carries it: the line number, the seconds and the microseconds
// within the second, in 4, 4 and 3 bytes, most significant byte first. The
// answer's param is the start, then the stop.
struct ShootMark {
    uint32_t line;
    uint32_t seconds;
    uint32_t micros;
};
constexpr size_t kShootMarkBytes = 11;
static_assert(expected_frame_len[inquiry_index(0x31)].length == 2 * kShootMarkBytes + kFrameOverhead,
              "a start and a stop");
ShootMark shoot_mark(const uint8_t* at);
void put_shoot_mark(uint8_t* at, const ShootMark& mark);

// The clocks of the clock answer (0xDD), in the order of its param: 26
// values of 24 bits, most significant byte first, in kHz.
inline constexpr const char* kClockNames[] = {
    "dt_clk",         "clk_sample0",    "clk_sample1",    "clk_sample2",    "clk_sample3",
    "clk_pixel",      "clk_isp",        "clk_trans",      "clk_seq",        "clk_periph0",
    "clk_periph1",    "clk_periph2",    "clk_periph3",    "cmos_lvds_clk",  "cmos_pixel_clk",
    "clk_cpu",        "clk_idelay_ref", "clk_dcm0_fx",    "clk_dcm1_fx",    "clk_dcm1_2x",
    "clk_dcm2_fx",    "clk_dcm2_2x",    "clk_bypass0",    "clk_bypass1",    "clk_bypass2",
    "clk_bypass3",
};
inline constexpr size_t kClockCount = sizeof kClockNames / sizeof kClockNames[0];
static_assert(expected_frame_len[inquiry_index(0xDC)].length == kClockCount * 3 + kFrameOverhead,
              "one 24-bit value a clock");

// Prints a byte string as a column of 32-bit little-endian words, one
// "%02x%02x%02x%02x" line each, a short last word filled with zeros at its
// high end; an empty string prints nothing.
void dispstr(std::string bytes);
