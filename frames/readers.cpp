// The readers: one read, the answer check, and the readout between the two colours.
#include "answers.h"

#include "Console.h"
#include "Serial.h"

// Takes one answer off the port with a single receive(), and parse_frame checks it against addr
// and id. The readout runs whatever that check said, so the returned flag alone tells whether the
// answer was accepted.
bool take_answer(VySerialPort* port, uint8_t addr, uint8_t id, uint8_t* buf, uint8_t print_flag,
                 Readout readout) {
    const bool ok = parse_frame(port->receive(), addr, id, buf);
    if (print_flag) {
        setConsoleColour(kColourBrightRed);
        if (readout) readout(buf);
        // Set even when there was no readout, so the red does not outlast this call. The colour in
        // use before the call is not restored.
        setConsoleColour(kColourDarkGrey);
    }
    return ok;
}

// The readers: one row of the answer table each.

bool get_spi(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    // 0x51 is the id code that periph_bus_poll sends, so that request has to go out before this
    // read.
    return read_answer<0x51>(port, addr, buf, print_flag);
}
bool get_training_result(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0x52>(port, addr, buf, print_flag);
}
bool get_test(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0x53>(port, addr, buf, print_flag);
}
bool get_work_parameter(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0x88>(port, addr, buf, print_flag);
}
bool get_memory_ecc(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0xDA>(port, addr, buf, print_flag);
}
bool get_download_setting(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0xE3>(port, addr, buf, print_flag);
}
bool get_reg32(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    // Pairs with word_peek. show_reg32 takes the address from buf[1..4] and the value from
    // buf[5..8].
    return read_answer<0xDE>(port, addr, buf, print_flag);
}
bool get_fireware_state(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0xBE>(port, addr, buf, print_flag);
}
bool get_shoot_time(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0x31>(port, addr, buf, print_flag);
}
bool get_chip_clock_frequency(VySerialPort* port, uint8_t addr, uint8_t* buf, uint8_t print_flag) {
    return read_answer<0xDC>(port, addr, buf, print_flag);
}
