// The stand-in board: what it holds, and what it writes back to each
// request frame. It knows nothing of the terminal, so that it can be tested
// on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "answers.h"
#include "upload.h"  // the board's side of the upload

// What the board writes back to one request: the parts go out in order,
// kSplitPauseMs apart. No part: no answer.
struct Reply {
    std::vector<std::string> parts;
    std::vector<std::string> problems = {};  // log lines of faults found in the request
};

// Longer than the 1000 ms of silence after which the kit's read ends.
constexpr int kSplitPauseMs = 1200;

// One way of misbehaving, chosen for a run: every answer of the run goes
// out so.
struct Fault {
    const char* name;  // as --fault takes it
    const char* what;  // for --help
    Reply (*apply)(const std::string& answer);
};
extern const Fault kFaults[];
extern const size_t kFaultCount;

// The fault of that name, or null.
const Fault* find_fault(const std::string& name);

// What the board answers before anything has changed it.
constexpr uint32_t kUnwrittenRegister = 0xA5A5A5A5;  // a register nobody wrote
constexpr ShootMark kFirstStart = {1000, 10, 500000};
constexpr ShootMark kFirstStop = {21000, 11, 500000};  // 20000 lines in 1 s
constexpr uint32_t kLinesPerSecond = 20000;            // the line rate of an acquisition
// The clocks in kHz, in the order of the clock answer.
inline constexpr uint32_t kClockFrequencies[] = {
    100000, 40000, 40000, 40000,  40000,  80000,  150000, 125000, 50000, 25000, 33333, 48000, 12000,
    480000, 60000, 200000, 200000, 100000, 120000, 240000, 160000, 320000, 27000, 27000, 0,   0,
};

// The answer's param byte k (counting from 1) of a fixed block: k modulo 256.
std::string fixed_block(size_t length);

class Board {
public:
    // Microseconds since the board came up.
    using Clock = std::function<int64_t()>;

    explicit Board(Clock clock, const Fault* fault = nullptr) : clock_(std::move(clock)), fault_(fault) {}

    // The reply to one well-formed request frame (sync code, a known id
    // code, its length and a good checksum). Every inquiry is answered to
    // the address byte it carried; the other requests are not answered.
    Reply receive(const std::string& request);

    // The answers and their content, for --help.
    static std::string describe();

private:
    using Handler = Reply (Board::*)(const std::string& request);
    struct Handling {
        uint8_t id;
        Handler handle;
    };
    // What the board does with a request beyond answering its fixed block.
    // The place for a command of its own: one row and one member.
    static const Handling kHandlers[];

    Reply capture_begin(const std::string& request);
    Reply capture_halt(const std::string& request);
    Reply word_poke(const std::string& request);
    Reply shoot_time(const std::string& request);
    Reply clock_frequencies(const std::string& request);
    Reply word_peek(const std::string& request);
    Reply upload(const std::string& request);

    // The answer to an inquiry with this param, as the run's fault has it.
    Reply answer(const std::string& request, const std::string& param) const;
    ShootMark now() const;

    Clock clock_;
    const Fault* fault_;
    std::map<uint32_t, uint32_t> registers_;
    ShootMark start_ = kFirstStart;
    ShootMark stop_ = kFirstStop;
    ImageUpload upload_;
};
