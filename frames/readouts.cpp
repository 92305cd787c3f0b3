// The readouts: what the four answers with one show, and dispstr.
#include "answers.h"

#include <cstdio>

namespace {

// The board's line and second counters are printed as signed numbers.
int as_signed(uint32_t value) { return static_cast<int>(static_cast<int32_t>(value)); }

}  // namespace

ShootMark shoot_mark(const uint8_t* at) { return {be32(at), be32(at + 4), be24(at + 8)}; }

void put_shoot_mark(uint8_t* at, const ShootMark& mark) {
    put_be32(at, mark.line);
    put_be32(at + 4, mark.seconds);
    put_be24(at + 8, mark.micros);
}

void show_reg32(const uint8_t* buf) { printf("read(0x%08x)=0x%08x\n", be32(buf + 1), be32(buf + 5)); }

void show_fireware_state(const uint8_t* buf) {
    printf("sensor_work_mode     =%d\n", buf[1] >> 4);
    printf("sensor_work_mode_load=%d\n", buf[1] & 0x0F);
    printf("imaging_type         =%d\n", buf[2] >> 4);
    printf("imaging_type_load    =%d\n", buf[2] & 0x0F);
    printf("resistor_addr        =0x%02x\n", buf[3]);
    printf("addr_sensormark      =0x%02x\n", buf[4]);
}

void show_shoot_time(const uint8_t* buf) {
    const ShootMark start = shoot_mark(buf + 1), stop = shoot_mark(buf + 1 + kShootMarkBytes);
    printf("start line num: %0d\n", as_signed(start.line));
    printf("start time    : %ds %06dus\n", as_signed(start.seconds), as_signed(start.micros));
    printf("stop  line num: %0d\n", as_signed(stop.line));
    printf("stop  time    : %ds %06dus\n", as_signed(stop.seconds), as_signed(stop.micros));
    // 64 bits: the seconds differ by up to 2^32, and a smaller stop
    // microseconds field borrows from them.
    const int64_t elapsed = (int64_t{stop.seconds} - int64_t{start.seconds}) * 1000000 +
                            (int64_t{stop.micros} - int64_t{start.micros});
    if (elapsed <= 0) {
        printf("Error: shoot_time is only available after shoot stop\n");
        return;
    }
    // The line counter counts forward through its wrap.
    const uint32_t lines = stop.line - start.line;
    printf("line frequency: %f KHz\n", static_cast<double>(lines) * 1000 / static_cast<double>(elapsed));
}

void show_chip_clock_frequency(const uint8_t* buf) {
    for (size_t k = 0; k < kClockCount; ++k)
        printf("%-15sfreq: %6d KHZ\r\n", kClockNames[k], as_signed(be24(buf + 3 * k + 1)));
}

void dispstr(std::string bytes) {
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint8_t word[4] = {0, 0, 0, 0};  // a short last group is filled at its high end
        for (size_t j = 0; j < 4 && i + j < bytes.size(); ++j) word[j] = static_cast<uint8_t>(bytes[i + j]);
        printf("%02x%02x%02x%02x\n", word[3], word[2], word[1], word[0]);
    }
}
