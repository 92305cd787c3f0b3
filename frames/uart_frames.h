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
// and " done". It returns true when the whole frame went out. A request
// with data reads elements 1 to N of `buf` (N its row's length) and no
// other; element 0 is never read and nothing is written.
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
constexpr size_t request_index(uint8_t id) {
    size_t i = 0;
    while (i < kRequestCommandCount && kRequestCommands[i].id != id) ++i;
    return i;
}

// The row of a request id code, or null.
constexpr const RequestCommand* find_request(uint8_t id) {
    return request_index(id) < kRequestCommandCount ? &kRequestCommands[request_index(id)] : nullptr;
}

// The low 8 bits of the sum of bytes [2, length - 1) of a frame, that is of
// its address, id code and param.
uint8_t frame_checksum(const std::string& frame);

// 0x55 0xAA addr id param checksum.
std::string build_frame(uint8_t addr, uint8_t id, const uint8_t* param, size_t paramLength);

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

// Starts the uploaded image at the address in buf[1..4].
bool boot_exec(VySerialPort* port, uint8_t addr, const uint8_t* buf);

// ---- Answers ----
//
// An inquiry's answer is one UartFrame, taken by the inquiry's reader right
// after the request, with the same address byte. A reader makes one
// VySerialPort::receive, checks what came with parse_frame and then, when
// print_flag is non-zero, sets the console colour to bright red (0x0C),
// prints its readout, if it has one, from buf as it then stands (also after
// a failed check), and sets dark grey (0x08). With print_flag 0 it prints
// nothing but the check's error line and leaves the colour alone.
//
// A reader returns whether the answer passed its check. It writes the
// answer's param to buf[1 .. length - 5], so buf holds at least length - 4
// elements; element 0 is never written.

using AnswerReader = bool (*)(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);

// The readers without readout: the answer's param is left in buf, unread.
bool get_spi(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);              // SPI block
bool get_training_result(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);  // training result
bool get_test(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);             // test block
bool get_work_parameter(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);   // work parameters
bool get_memory_ecc(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);       // memory ECC block
bool get_download_setting(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag); // download setting

// The readers with a readout.
//   get_reg32: "read(0x%08x)=0x%08x" with the register address and value the
//     answer carries, each most significant byte first.
//   get_fireware_state: the four nibbles of buf[1..2] in decimal, then
//     buf[3] and buf[4] in hex, one labelled line each.
//   get_shoot_time: the start and stop line numbers and times (signed, as
//     the board's counters are printed), then the line frequency in kHz, or
//     an error line when the stop time is not after the start time.
//   get_chip_clock_frequency: one line per clock of kClockNames, in kHz.
bool get_reg32(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);
bool get_fireware_state(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);
bool get_shoot_time(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);
bool get_chip_clock_frequency(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag);

// One answer the device sends.
struct AnswerFrame {
    uint8_t id;
    uint16_t length;      // the whole frame: param length + 5
    uint8_t inquiry;      // the request it answers, or kNoInquiry
    AnswerReader reader;  // the reader that takes it, or null
};
constexpr uint8_t kNoInquiry = 0x00;  // no request has this id code

// Every answer the device sends, in order of id code. 0x59 has the id code
// and length of the test-parameter request and answers no inquiry.
// id    length  inquiry  reader
inline constexpr AnswerFrame expected_frame_len[] = {
    {0x33,   27,  0x31,       get_shoot_time},
    {0x56,   98,  0x51,       get_spi},
    {0x57,  235,  0x52,       get_training_result},
    {0x58,   21,  0x53,       get_test},
    {0x59,   26,  kNoInquiry, nullptr},
    {0x73,   27,  0x88,       get_work_parameter},
    {0xBF,  122,  0xBE,       get_fireware_state},
    {0xDB,  395,  0xDA,       get_memory_ecc},
    {0xDD,   83,  0xDC,       get_chip_clock_frequency},
    {0xDF,   13,  0xDE,       get_reg32},
    {0xE4, 1011,  0xE3,       get_download_setting},
};
inline constexpr size_t kAnswerCount = sizeof expected_frame_len / sizeof expected_frame_len[0];

// The position of an answer id code's row, or kAnswerCount.
constexpr size_t answer_index(uint8_t id) {
    size_t i = 0;
    while (i < kAnswerCount && expected_frame_len[i].id != id) ++i;
    return i;
}

// The position of the row that answers the request id code, or kAnswerCount.
constexpr size_t inquiry_index(uint8_t requestId) {
    size_t i = 0;
    while (i < kAnswerCount && (expected_frame_len[i].inquiry == kNoInquiry ||
                                expected_frame_len[i].inquiry != requestId))
        ++i;
    return i;
}

// Each answer fits the one read of 1024 bytes, and answers a request that
// exists. (The reader column is checked by the tests, see read_answer.)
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

// A reader's readout: prints what buf holds.
using Readout = void (*)(const uint8_t* buf);

// The steps every reader takes, with the answer id code of its row.
bool take_answer(VySerialPort* port, uint8_t addr, uint8_t id, uint8_t* buf, uint8_t print_flag,
                 Readout readout);

// The reader of the answer to request Inquiry: the steps with the answer id
// code of that row. (Keyed by the request, as its reader column cannot be
// searched when compiled: GCC's sanitizers make a function pointer test no
// constant.)
template <uint8_t Inquiry>
bool read_answer(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag, Readout readout = nullptr) {
    constexpr size_t index = inquiry_index(Inquiry);
    static_assert(index < kAnswerCount, "no answer answers this request");
    return take_answer(port, addr, expected_frame_len[index].id, buf, print_flag, readout);
}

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
// Memory-image upload. An upload frame (id 0xB9) is always 1011 bytes:
//   0x55 0xAA addr 0xB9
//   chunk_addr  4 bytes, most significant first: the device address of its first data byte
//   chunk_len   2 bytes, most significant first: how many of its data bytes are image
//   chunk_data  250 words, each least significant byte first: the image's words, then
//               the pad word 0xABCDABCD (0xCD 0xAB 0xCD 0xAB) up to the end
//   0x00        where other frames carry their checksum
// Frame i of an image at start_addr has chunk_addr start_addr + 1000 i (modulo
// 2^32); only the last can have chunk_len below 1000.
constexpr uint8_t kUploadId = 0xB9;
constexpr uint32_t kUploadChunkBytes = 1000;
constexpr size_t kUploadChunkWords = kUploadChunkBytes / 4;
constexpr uint32_t kUploadPadWord = 0xABCDABCD;
constexpr size_t kUploadFrameLength = kRequestCommands[request_index(kUploadId)].paramLength + kFrameOverhead;
static_assert(kUploadFrameLength == kFrameOverhead + 4 + 2 + kUploadChunkBytes, "the upload row's length");

// An upload frame with every word the pad word.
std::string upload_frame(uint8_t addr, uint32_t chunkAddr, uint16_t chunkLen);
// The fields of an upload frame: its chunk_addr and chunk_len, word j (0 to
// 249) of its chunk_data.
void put_upload_chunk(std::string& frame, uint32_t chunkAddr, uint16_t chunkLen);
void put_upload_word(std::string& frame, size_t j, uint32_t word);
uint32_t upload_word(const std::string& frame, size_t j);
uint32_t upload_chunk_addr(const std::string& frame);
uint16_t upload_chunk_len(const std::string& frame);

// How an upload ended, for the program that starts the image next.
enum class Upload : uint8_t {
    Sent,       // every frame went out whole
    SentShort,  // every frame went out, one or more of them short (reported)
    NotOpened,  // "Can't open file": the file could not be opened or read, and no frame went out
    NotWhole,   // refused or cut short (reported): the device does not hold the image; do not start it
};

// The largest image whose frames the 32-bit byte count can carry: frames
// of 1000 bytes up to 4294967000.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFu / kUploadChunkBytes * kUploadChunkBytes;

// Where an upload takes the image's words from: opened anew for each of the
// two passes.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Starts a pass at the first word (past the address token); false when
    // the image cannot be opened.
    virtual bool open() = 0;
    // The next n words of the pass, or as many as are left; how many it gave.
    virtual size_t nextWords(uint32_t* words, size_t n) = 0;
    // Whether a read failed in this pass, as opposed to the words ending.
    virtual bool failed() const = 0;
    // Ends the pass.
    virtual void close() = 0;
};

// Uploads the memory-image file at image_path (see image_file.h) to the
// device, from start_addr on, in upload frames. The file is read twice, in
// text mode: once to count the words, then, after the line
// "Image size to be download by UART: %6d Bytes" with the size of the
// frames (1000 a frame), to send them one frame at a time. A frame that
// goes out short is reported and the next follows; "boot_upload done"
// ends an upload that sent the image.
//   - A file that cannot be opened, or whose counting read fails, prints
//     "Can't open file" and sends nothing more (NotOpened).
//   - An image too large for the 32-bit byte count (more than
//     kMaxImageBytes) is refused with an error line before anything is
//     sent (NotWhole).
//   - A second pass that gives fewer words than the first counted (the
//     file shrank, came through a pipe, or failed to read) sends no frame
//     it cannot fill with image words: the frames sent stay sent, and an
//     error line names the file and how much of the image went (NotWhole).
//   - A file that grew between the passes sends the words first counted.
Upload boot_upload(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_path);

// boot_upload with its words from `image`; `image_name` names it in the
// error lines.
Upload upload_image(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_name,
                    ImageSource& image);
