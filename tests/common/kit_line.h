// The line settings every program of the kit asks for, as the DCB the port
// class builds: 500000 baud, 8 data bits, even parity, two stop bits, and
// every flag off (no flow control, DTR and RTS held off, parity unchecked).
#pragma once

#include <cstring>

#include "win32_api.h"

inline DCB kitLine() {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 500000;
    dcb.ByteSize = 8;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    return dcb;
}

// The kit's line with another rate, framing and modem-line modes.
inline DCB lineOf(DWORD baud, BYTE byteSize, BYTE parity, BYTE stopBits, BYTE dtrControl = 0,
                  BYTE rtsControl = 0) {
    DCB dcb = kitLine();
    dcb.BaudRate = baud;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fDtrControl = dtrControl;
    dcb.fRtsControl = rtsControl;
    return dcb;
}
