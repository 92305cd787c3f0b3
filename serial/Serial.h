// The serial port link: the one port class and the hex-text helpers.
//
// Byte strings are std::string: length-counted, a zero byte is data.
#pragma once

#include <cstdint>
#include <string>

#include "win32_api.h"

class VySerialPort {
public:
    // An object starts as no port (blocking); the port is taken only by
    // open() and released only by close() or the end of the process: the
    // destructor leaves it alone.
    VySerialPort() {}
    ~VySerialPort() {}

    // Opens portName with the given line settings, 1024-byte queues and the
    // kit's fixed time-outs, and discards what the driver holds.
    //   parity:   1 odd, 2 even, 3 mark, anything else none
    //   stopBits: 2 two, 3 one and a half, anything else one
    //   syncFlag: non-zero blocking I/O, 0 overlapped I/O with an event each
    // A name whose number part (from its fourth character) is above 9 is
    // opened with the "\\.\" prefix. Returns true when the port is open and
    // configured; on false no port is left open.
    bool open(const char* portName, int32_t baudRate, uint8_t parity, uint8_t dataBits,
              uint8_t stopBits, uint8_t syncFlag);

    // Releases portHandle; reports nothing. Does nothing on an object that
    // holds no port (never opened, or its open failed).
    void close();

    // Writes the bytes; returns how many went out (fewer when the write
    // time-out passed), 0 when the write failed.
    uint32_t send(std::string data);

    // One read of up to 1024 bytes. It ends when 1024 bytes have come, 1000 ms
    // after the last byte of a burst, or at the total time-out (5000 ms +
    // 500 ms a byte asked for). Returns what came, empty when nothing did or
    // the read failed.
    std::string receive();

    // As receive(), into `data`, and tells a read that failed from one that
    // ended with nothing: returns false when the read failed and delivered
    // nothing (the port is gone: the adapter unplugged, the other end
    // closed), true otherwise. Bytes that came before a failure are
    // delivered with true; the next read reports the failure. Some drivers
    // (Wine's, on a line that hung up) let the read end with nothing and
    // no error: a read that brings nothing asks ClearCommError, and the
    // port has failed when that fails too.
    bool receiveInto(std::string& data);

    // Whether the port has failed (the adapter unplugged, the other end
    // gone): its line's state, asked with ClearCommError, cannot be read.
    // The asking clears the port's error flags. For a caller that has seen
    // a read bring nothing or a write go short, and must tell a quiet or
    // slow line from one that is gone.
    bool lineFailed();

    // Writes the bytes that the hex text spells (see Char2Hex); result as send().
    uint32_t sendHex(std::string text);

    HANDLE portHandle = INVALID_HANDLE_VALUE;  // valid after a successful open()
    uint8_t syncFlag = 1;                      // set by open(), also when it then fails

private:
    uint32_t write(const char* bytes, uint32_t length);
    // One read into data; false when it failed and delivered nothing.
    bool read(std::string& data);
};

// Converts the hexadecimal digits of text (every other character is
// skipped) into bytes, two digits a byte; an odd last digit is dropped.
// Returns the number of bytes written to out, 0 when either pointer is null.
int32_t Char2Hex(const char* text, char* out);

// Copies the hexadecimal digits of text into out, in order, with no
// terminating zero. Returns out, or null when either pointer is null.
char* HexStrFilter(const char* text, char* out);

// 16 x the value of high + the value of low; a non-digit counts 0.
char CombineHexChar(char high, char low);
