// The port class on the Windows serial calls: open, close, writes and reads in either mode.
#include "Serial.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kQueueSize = 1024;
constexpr DWORD kReadSize = 1024;

// The device answers within one burst: a read ends one second after the last
// byte, and the total bound is generous enough for the slowest answer.
constexpr COMMTIMEOUTS kTimeouts = {
    1000,  // ReadIntervalTimeout
    500,   // ReadTotalTimeoutMultiplier
    5000,  // ReadTotalTimeoutConstant
    500,   // WriteTotalTimeoutMultiplier
    2000,  // WriteTotalTimeoutConstant
};

BYTE parityOf(uint8_t code) {
    switch (code) {
    case 1: return ODDPARITY;
    case 2: return EVENPARITY;
    case 3: return MARKPARITY;
    default: return NOPARITY;
    }
}

BYTE stopBitsOf(uint8_t code) {
    switch (code) {
    case 2: return TWOSTOPBITS;
    case 3: return ONE5STOPBITS;
    default: return ONESTOPBIT;
    }
}

// COM10 and above are reachable only through the device namespace prefix.
// The number part is the text from the fourth character on; a name too
// short to have one is used as it is.
std::string nameToOpen(const char* portName) {
    if (std::strlen(portName) >= 3 && std::strtol(portName + 3, nullptr, 10) > 9)
        return std::string("\\\\.\\") + portName;
    return portName;
}

// Clears the port's error state; false when the port has failed.
bool clearErrors(HANDLE port) {
    DWORD errors = 0;
    COMSTAT stat;
    return ClearCommError(port, &errors, &stat) != FALSE;
}

// The OVERLAPPED of one overlapped read or write, with an event of its own
// for as long as the call lasts; the port's error state is cleared before
// the call starts. The event is unnamed: a named one would be shared with
// every other process using the name, and their calls would wake each other.
class OverlappedCall {
public:
    explicit OverlappedCall(HANDLE port) {
        std::memset(&overlapped_, 0, sizeof overlapped_);
        overlapped_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        clearErrors(port);
    }
    ~OverlappedCall() { CloseHandle(overlapped_.hEvent); }
    OverlappedCall(const OverlappedCall&) = delete;
    OverlappedCall& operator=(const OverlappedCall&) = delete;

    OVERLAPPED* get() { return &overlapped_; }
    HANDLE event() const { return overlapped_.hEvent; }

private:
    OVERLAPPED overlapped_;
};

}  // namespace

bool VySerialPort::open(const char* portName, int32_t baudRate, uint8_t parity, uint8_t dataBits,
                        uint8_t stopBits, uint8_t syncFlag) {
    this->syncFlag = syncFlag;
    const std::string name = nameToOpen(portName);
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                syncFlag ? 0 : FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;

    if (!SetupComm(handle, kQueueSize, kQueueSize)) {
        CloseHandle(handle);
        return false;
    }

    // Built from nothing: every flag off means no flow control of any kind,
    // DTR and RTS held off, and parity generated but not checked on input.
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = dataBits;
    dcb.Parity = parityOf(parity);
    dcb.StopBits = stopBitsOf(stopBits);
    if (!SetCommState(handle, &dcb)) {
        CloseHandle(handle);
        return false;
    }

    COMMTIMEOUTS timeouts = kTimeouts;
    SetCommTimeouts(handle, &timeouts);
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    portHandle = handle;
    return true;
}

void VySerialPort::close() {
    if (portHandle != INVALID_HANDLE_VALUE) CloseHandle(portHandle);
}

uint32_t VySerialPort::send(std::string data) {
    return write(data.data(), static_cast<uint32_t>(data.size()));
}

uint32_t VySerialPort::write(const char* bytes, uint32_t length) {
    DWORD count = length;
    if (syncFlag) return WriteFile(portHandle, bytes, length, &count, nullptr) ? count : 0;

    OverlappedCall call(portHandle);
    if (WriteFile(portHandle, bytes, length, &count, call.get())) return count;
    if (GetLastError() == ERROR_IO_PENDING) {
        WaitForSingleObject(call.event(), 1000);
        return GetOverlappedResult(portHandle, call.get(), &count, TRUE) ? count : 0;
    }
    clearErrors(portHandle);
    return 0;
}

std::string VySerialPort::receive() {
    std::string data;
    read(data);
    return data;
}

bool VySerialPort::receiveInto(std::string& data) {
    if (!read(data)) return false;
    return !data.empty() || !lineFailed();
}

bool VySerialPort::lineFailed() { return !clearErrors(portHandle); }

bool VySerialPort::read(std::string& data) {
    std::vector<char> buffer(kReadSize);
    DWORD count = kReadSize;
    if (syncFlag) {
        const bool ok = ReadFile(portHandle, buffer.data(), kReadSize, &count, nullptr);
        if (!ok) count = 0;
        data.assign(buffer.data(), count);
        return ok || count > 0;
    }

    OverlappedCall call(portHandle);
    data.clear();
    bool ok = false;
    if (ReadFile(portHandle, buffer.data(), kReadSize, &count, call.get())) {
        data.assign(buffer.data(), count);
        ok = true;
    } else if (GetLastError() == ERROR_IO_PENDING) {
        // Ends by the port's own time-outs.
        count = 0;
        ok = GetOverlappedResult(portHandle, call.get(), &count, TRUE);
        data.assign(buffer.data(), count);
    } else {
        clearErrors(portHandle);
    }
    return ok || !data.empty();
}

uint32_t VySerialPort::sendHex(std::string text) {
    std::vector<char> bytes(text.size() + 1, 0);
    const int32_t count = Char2Hex(text.c_str(), bytes.data());
    return write(bytes.data(), static_cast<uint32_t>(count));
}
