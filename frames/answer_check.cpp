// The answer check: whether what one read brought is the answer asked for.
#include "answers.h"

#include <cstdio>

namespace {

// Byte `at` of the frame, when the frame reaches it.
bool byte_is(const std::string& frame, size_t at, uint8_t expected) {
    return at < frame.size() && static_cast<uint8_t>(frame[at]) == expected;
}

}  // namespace

bool parse_frame(std::string frame, uint8_t addr, uint8_t id, uint8_t* buf) {
    const size_t row = answer_index(id);
    if (row == kAnswerCount) {
        printf("Error!!! Get unexpected id code 0x%02x\n", id);
        return false;
    }
    if (!byte_is(frame, 0, kSync0) || !byte_is(frame, 1, kSync1)) {
        printf("Error: sync code\n");
        return false;
    }
    if (!byte_is(frame, 2, addr)) {
        printf("Error: addr code\n");
        return false;
    }
    if (!byte_is(frame, 3, id)) {
        printf("Error: id code\n");
        return false;
    }
    const size_t length = expected_frame_len[row].length;
    if (frame.size() != length) {
        printf("Error: param len different from expected\n");
        return false;
    }
    // One pass: the param reaches buf before the checksum is compared.
    unsigned sum = addr + id;
    for (size_t k = 4; k + 1 < length; ++k) {
        const uint8_t byte = static_cast<uint8_t>(frame[k]);
        buf[k - 3] = byte;
        sum += byte;
    }
    const uint8_t expected = static_cast<uint8_t>(sum);
    const uint8_t got = static_cast<uint8_t>(frame[length - 1]);
    if (expected != got) {
        printf("Error: checksum (expected 0x%02x, got 0x%02x)\n", expected, got);
        return false;
    }
    return true;
}
