// The line settings of the board's serial port, which every program opens it with.
//
// Header only: the platform tests, which link no serial code, build their
// expected DCB from it too.
#pragma once

#include <cstdint>

#include "win32_api.h"

struct DeviceLine {
    // The arguments of VySerialPort::open, in its codes (Serial.h).
    int32_t baudRate;
    uint8_t parity;
    uint8_t dataBits;
    uint8_t stopBits;
    uint8_t syncFlag;
    // The parity and stop bits of the DCB that open builds from those codes:
    // another numbering, which agrees with the codes here only by chance.
    BYTE dcbParity;
    BYTE dcbStopBits;
};

constexpr DeviceLine kDeviceLine = {
    500000,       // baud
    2,            // parity code: even
    8,            // data bits
    2,            // stop-bit code: two
    1,            // syncFlag: blocking I/O
    EVENPARITY,   // the DCB's even parity
    TWOSTOPBITS,  // the DCB's two stop bits
};
