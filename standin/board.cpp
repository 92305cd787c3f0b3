// The stand-in board's answers, its state and its faults.
#include "board.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "answers.h"
#include "image_upload.h"

// Turns one complete request frame into the parts to write back. Board::receive looks the id up in
// kHandlers first and then in the answer table, so a handler takes precedence over a fixed block.
// Inquiries pass through answer(), which builds a good frame and lets the run's fault spoil it.
// The capture handlers set the two marks that shoot_time reports, and word_poke fills the register
// map that word_peek reads. The help text is built from the same tables and constants.
static_assert(sizeof kClockFrequencies / sizeof kClockFrequencies[0] == kClockCount, "one frequency a clock");

namespace {

std::string frame_of(uint8_t addr, uint8_t id, const std::string& param) {
    return build_frame(addr, id, reinterpret_cast<const uint8_t*>(param.data()), param.size());
}

uint8_t byte_at(const std::string& frame, size_t at) { return static_cast<uint8_t>(frame[at]); }

// The 32-bit param field at `at` of a request.
uint32_t field(const std::string& frame, size_t at) { return be32(bytes_at(frame, 4 + at)); }

// The faults. Each takes a good answer.

Reply as_is(const std::string& answer) { return {{answer}}; }
Reply no_answer(const std::string&) { return {}; }
// The byte is made by count and character because a "\0" literal would be taken as an empty C
// string and add nothing.
Reply stray_byte(const std::string& answer) { return {{std::string(1, '\0') + answer}}; }
// With an odd size the first part is the shorter one: 13 bytes go out as 6 and 7.
Reply split(const std::string& answer) {
    const size_t half = answer.size() / 2;
    return {{answer.substr(0, half), answer.substr(half)}};
}
Reply extra_byte(const std::string& answer) { return {{answer + '\0'}}; }
Reply two_answers(const std::string& answer) { return {{answer + answer}}; }
// The frame is built anew, not patched, so that its checksum belongs to the changed address.
// Address 0xFF wraps to 0x00.
Reply wrong_address(const std::string& answer) {
    const uint8_t addr = static_cast<uint8_t>(byte_at(answer, 2) + 1);
    return {{frame_of(addr, byte_at(answer, 3), answer.substr(4, answer.size() - kFrameOverhead))}};
}
// The fixed block of the table's next answer.
Reply wrong_id(const std::string& answer) {
    // The modulo makes the table's last row fall back to its first. The substitute has its own
    // row's length, which may differ from that of the answer asked for.
    const AnswerFrame& next = expected_frame_len[(answer_index(byte_at(answer, 3)) + 1) % kAnswerCount];
    return {{frame_of(byte_at(answer, 2), next.id, fixed_block(next.length - kFrameOverhead))}};
}
Reply bad_checksum(const std::string& answer) {
    std::string bad = answer;
    // Wraps from 0xFF to 0x00, so the result differs from the good checksum for every value.
    bad.back() = static_cast<char>(bad.back() + 1);
    return {{bad}};
}

}  // namespace

// name            what the kit's reader sees                                    how
const Fault kFaults[] = {
    {"no-answer",    "no answer at all (the read waits out its 517 s)",          no_answer},
    {"stray-byte",   "a 0x00 byte before the answer",                            stray_byte},
    {"split",        "the answer's first half, then the rest after 1200 ms",     split},
    {"extra-byte",   "a 0x00 byte after the answer",                             extra_byte},
    {"two-answers",  "the answer twice in one write",                            two_answers},
    {"wrong-addr",   "the answer to the address byte one above the request's",   wrong_address},
    {"wrong-id",     "the next answer of the table, in place of the one asked",  wrong_id},
    {"bad-checksum", "the answer with its checksum one too high",                bad_checksum},
};
const size_t kFaultCount = sizeof kFaults / sizeof kFaults[0];

// The match is exact, case included. The result points into the static table, so a Board may hold
// it for the whole run.
const Fault* find_fault(const std::string& name) {
    for (const Fault& fault : kFaults)
        if (name == fault.name) return &fault;
    return nullptr;
}

// Byte 256 is 0x00 and byte 257 is 0x01 again; length 0 gives an empty block.
std::string fixed_block(size_t length) {
    std::string block;
    for (size_t k = 1; k <= length; ++k) block += static_cast<char>(k);
    return block;
}

// id    what the board does with it
const Board::Handling Board::kHandlers[] = {
    {0x14, &Board::capture_begin},
    {0x15, &Board::capture_halt},
    {0x31, &Board::shoot_time},
    {kUploadId, &Board::upload},
    {kStartId, &Board::upload},
    {0xBB, &Board::word_poke},
    {0xDC, &Board::clock_frequencies},
    {0xDE, &Board::word_peek},
};

Reply Board::receive(const std::string& request) {
    const uint8_t id = byte_at(request, 3);
    // row_index gives the table's size when no row matches, hence the bound test before the call.
    const size_t handling = row_index(kHandlers, &Handling::id, id);
    if (handling < std::size(kHandlers)) return (this->*kHandlers[handling].handle)(request);
    const size_t row = inquiry_index(id);
    if (row == kAnswerCount) return {};
    return answer(request, fixed_block(expected_frame_len[row].length - kFrameOverhead));
}

// The request's id must have a row in the answer table, since the index is used unchecked. The
// frame carries the row's own id, which need not be the request's.
Reply Board::answer(const std::string& request, const std::string& param) const {
    const AnswerFrame& row = expected_frame_len[inquiry_index(byte_at(request, 3))];
    const std::string good = frame_of(byte_at(request, 2), row.id, param);
    return (fault_ ? fault_->apply : as_is)(good);
}

ShootMark Board::now() const {
    const int64_t us = clock_();
    return {static_cast<uint32_t>(us * kLinesPerSecond / 1000000), static_cast<uint32_t>(us / 1000000),
            static_cast<uint32_t>(us % 1000000)};
}

// Until the stop, the stop is the start: asked in between, the acquisition
// has no length yet.
Reply Board::capture_begin(const std::string&) {
    start_ = stop_ = now();
    return {};
}

// Upload frames are collected; the start frame is answered with what came.
Reply Board::upload(const std::string& request) {
    // take() adds to reply.problems directly, so faults in a frame are logged even when there is
    // no text to send. The text bypasses answer(), so it is neither framed nor changed by fault_.
    Reply reply;
    if (std::optional<std::string> text = upload_.take(request, reply.problems)) reply.parts.push_back(*text);
    return reply;
}

Reply Board::capture_halt(const std::string&) {
    // Only the stop moves: start_ keeps the last capture_begin, or kFirstStart if none came. A
    // repeated halt overwrites the earlier one.
    stop_ = now();
    return {};
}

Reply Board::word_poke(const std::string& request) {
    // Param bytes 0 to 3 are the address and 4 to 7 the value. The map takes any 32-bit address,
    // and the last write wins.
    registers_[field(request, 0)] = field(request, 4);
    return {};
}

Reply Board::shoot_time(const std::string& request) {
    std::string param(2 * kShootMarkBytes, '\0');
    put_shoot_mark(bytes_at(param, 0), start_);
    put_shoot_mark(bytes_at(param, kShootMarkBytes), stop_);
    return answer(request, param);
}

Reply Board::clock_frequencies(const std::string& request) {
    std::string param(3 * kClockCount, '\0');
    // Three bytes a clock, high byte first: 480000 goes out as 07 53 00. A frequency must
    // therefore stay below 2^24 kHz.
    for (size_t k = 0; k < kClockCount; ++k) put_be24(bytes_at(param, 3 * k), kClockFrequencies[k]);
    return answer(request, param);
}

Reply Board::word_peek(const std::string& request) {
    const uint32_t address = field(request, 0);
    // Looked up with find(), because operator[] would create a zero entry and the register would
    // no longer read as unwritten.
    const auto written = registers_.find(address);
    std::string param(8, '\0');
    put_be32(bytes_at(param, 0), address);
    put_be32(bytes_at(param, 4), written == registers_.end() ? kUnwrittenRegister : written->second);
    return answer(request, param);
}

namespace {

// Declared apart from the definition because GCC does not accept the attribute there. It has the
// compiler check the arguments against the format.
void appendf(std::string& to, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& to, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs a copy of its own.
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        // One byte more for the terminator that vsnprintf writes; the append below leaves it out.
        std::vector<char> text(static_cast<size_t>(length) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        to.append(text.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

// Items after an indent, comma-separated, in lines of at most 80 characters.
void append_list(std::string& to, const std::vector<std::string>& items) {
    const std::string indent(21, ' ');
    std::string line = indent;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // The 1 is the space before the item: after 70 characters an item of 9, comma included,
        // still fits, one of 10 does not. The first test keeps an overlong item from leaving an
        // empty line before it.
        if (line.size() > indent.size() && line.size() + 1 + item.size() > 80) {
            to += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + item;
    }
    to += line + "\n";
}

}  // namespace

std::string Board::describe() {
    std::string text = "Answers, at once and to the address byte the request carried:\n";
    appendf(text,
            "  capture_span_poll  start line %u at %us %06uus, stop line %u at %us %06uus,\n"
            "                     until capture_begin or capture_halt comes; from then on\n"
            "                     the line number (%u lines a second) and the time\n"
            "                     since the device started at capture_begin, as start\n"
            "                     and stop, and at capture_halt, as stop\n",
            kFirstStart.line, kFirstStart.seconds, kFirstStart.micros, kFirstStop.line, kFirstStop.seconds,
            kFirstStop.micros, kLinesPerSecond);
    appendf(text,
            "  word_peek          the address asked and what word_poke last wrote there,\n"
            "                     0x%08x where nothing was written\n",
            kUnwrittenRegister);
    text += "  die_rate_poll      the clocks in kHz:\n";
    std::vector<std::string> clocks;
    for (size_t k = 0; k < kClockCount; ++k)
        clocks.push_back(std::string(kClockNames[k]) + " " + std::to_string(kClockFrequencies[k]));
    append_list(text, clocks);
    text += "  the others         a fixed block: param byte k, counting from 1, is k modulo 256:\n";
    std::vector<std::string> others;
    for (const AnswerFrame& row : expected_frame_len) {
        // Mirrors the choice in receive(): only inquiries without a handler get the fixed block.
        // Each of them must be known to find_request, whose result is used without a null test.
        const bool handled = row_index(kHandlers, &Handling::id, row.inquiry) < std::size(kHandlers);
        if (row.inquiry != kNoInquiry && !handled) others.push_back(find_request(row.inquiry)->name);
    }
    append_list(text, others);
    text += "  boot_exec          after an image upload (image_push): \"image of N bytes started\n"
            "                     at 0xADDR\" and a line end, then a zero byte\n";
    text += "Other requests have no answer; word_poke writes the register file.\n";
    return text;
}
