// Whatever comes from the line, for any expected id code and address byte,
// the answer check stays inside the reader's buffer, passes exactly the
// well-formed answers, and leaves buf as it promises: the param after a
// pass or a checksum error, untouched otherwise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "answers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Its error lines are not what is under test.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

// The input: the expected id code, the address byte, then what came.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t id = data[0], addr = data[1];
    const std::string frame(reinterpret_cast<const char*>(data + 2), size - 2);

    const size_t row = answer_index(id);
    const size_t length = row < kAnswerCount ? expected_frame_len[row].length : 0;
    // Exactly what a reader must provide, on the heap, so a write past it shows.
    std::vector<uint8_t> buf(row < kAnswerCount ? length - 4 : 1);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> before = buf;

    const bool ok = parse_frame(frame, addr, id, buf.data());

    const auto at = [&](size_t i) { return static_cast<uint8_t>(frame[i]); };
    const bool whole = row < kAnswerCount && frame.size() == length && at(0) == kSync0 && at(1) == kSync1 &&
                       at(2) == addr && at(3) == id;
    const bool sums = whole && at(length - 1) == frame_checksum(frame);
    if (ok != sums) abort();
    if (buf[0] != before[0]) abort();
    for (size_t i = 1; i < buf.size(); ++i)
        if (buf[i] != (whole ? at(i + 3) : before[i])) abort();
    return 0;
}
