// The line settings every program of the kit asks for (kDeviceLine), as the
// DCB the port class builds: every flag off (no flow control, DTR and RTS
// held off, parity unchecked).
#pragma once

#include <cstring>

#include "device_line.h"
#include "win32_api.h"

// The kit's rate, as a DCB holds it.
constexpr DWORD kKitBaudRate = static_cast<DWORD>(kDeviceLine.baudRate);

inline DCB kitLine() {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = kKitBaudRate;
    dcb.ByteSize = kDeviceLine.dataBits;
    dcb.Parity = kDeviceLine.dcbParity;
    dcb.StopBits = kDeviceLine.dcbStopBits;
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
