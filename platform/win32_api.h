// The Windows serial-port and console calls that the kit uses.
//
// On Windows this is the platform's own API. Elsewhere it declares our own
// stand-ins under the same names, implemented for POSIX in posix_port.cpp
// (opening and setting up a serial port), posix_io.cpp (its reads and
// writes), posix_handles.cpp (events, the last error, CloseHandle) and
// posix_console.cpp (text colour).
// Only the calls, types and constants that the kit needs are here; each
// behaves, as far as the kit can see, as its Windows namesake does on a
// serial port.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else

#include <cstdint>

typedef void* HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uintptr_t ULONG_PTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INFINITE 0xFFFFFFFFu
#define MAXDWORD 0xFFFFFFFFu

// CreateFileA
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define FILE_FLAG_OVERLAPPED 0x40000000u

// DCB Parity and StopBits
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// DCB fDtrControl and fRtsControl
#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3

// PurgeComm
#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

// WaitForSingleObject
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// GetStdHandle
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

// GetLastError codes: those the layer sets, and ERROR_IO_PENDING, which the
// port class reads after an overlapped call
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_WRITE_FAULT 29u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_IO_PENDING 997u
#define ERROR_DEVICE_NOT_CONNECTED 1167u

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Line settings. Only the fields the kit sets are honoured; the others
// must be left 0.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;  // 0: received bytes are not checked for parity
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;    // NOPARITY .. SPACEPARITY; generated on output
    BYTE StopBits;  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
typedef DCB* LPDCB;

// Read and write time-outs in milliseconds, with the Windows meaning.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

struct COMSTAT {
    DWORD fFlags;
    DWORD cbInQue;
    DWORD cbOutQue;
};
typedef COMSTAT* LPCOMSTAT;

// Internal holds the completion status (0 when done; on POSIX otherwise the
// error code that GetOverlappedResult reports), InternalHigh the byte count
// of the finished operation.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

// Opens a serial port. A name that is a path opens that path; "COMn" and
// "\\.\COMn" open /dev/ttyS(n-1). The port is held exclusively until
// CloseHandle: a second open fails with ERROR_SHARING_VIOLATION. Returns
// INVALID_HANDLE_VALUE on failure, with GetLastError set.
// On POSIX the port does not become the controlling terminal, and only a
// terminal is taken. The errors: ERROR_INVALID_PARAMETER (no name),
// ERROR_FILE_NOT_FOUND (no such path), ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION (held already, here or by
// another program), ERROR_NOT_SUPPORTED (not a terminal),
// ERROR_DEVICE_NOT_CONNECTED (a device node with no device behind it),
// ERROR_NOT_ENOUGH_MEMORY, otherwise ERROR_GEN_FAILURE.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flags, HANDLE templateFile);

// Accepts the queue sizes; the POSIX driver's own queues are used.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);

// Applies the DCB to the line (termios). FALSE, with ERROR_INVALID_PARAMETER,
// when the device cannot take a setting it should hold; a failed call leaves
// the line as it was.
// On POSIX: the standard rates from 50 to 4000000 baud; 1.5 stop bits only
// with 5 data bits and 2 only with more, as on Windows; no DSR flow
// control, DTR handshake or RTS toggling. DTR and RTS are raised or lowered
// where the device has them. A pseudo-terminal holds no parity bit, which
// is not held against it, and always carries 8 data bits: 5 to 7 fail.
BOOL SetCommState(HANDLE port, LPDCB dcb);
// The line as the device holds it (a pseudo-terminal: NOPARITY).
BOOL GetCommState(HANDLE port, LPDCB dcb);

// Stores the time-outs that ReadFile and WriteFile then follow.
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);

// Discards what the driver holds in the directions asked for.
BOOL PurgeComm(HANDLE port, DWORD flags);

// Clears a pending error state; reports no errors and the queue levels.
// On POSIX FALSE, with ERROR_DEVICE_NOT_CONNECTED, when the line is gone,
// with or without a COMSTAT.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);

// Reads up to `toRead` bytes within the port's COMMTIMEOUTS. A time-out is
// not a failure: TRUE with the bytes that came, possibly none. FALSE at once
// when the line is gone (on POSIX with ERROR_DEVICE_NOT_CONNECTED); bytes
// that came before it went are returned first, with TRUE, and the next read
// fails. With an OVERLAPPED (port opened with FILE_FLAG_OVERLAPPED) the read
// completes before the call returns: TRUE, the OVERLAPPED holding the
// result and its event signalled (on POSIX also when the read failed).
BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);

// Writes within the write time-outs; TRUE with the count written (less than
// asked when the time-out passed), FALSE at once when the line is gone, the
// count saying what went before. Overlapped use as for ReadFile.
BOOL WriteFile(HANDLE port, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);

// Events for overlapped I/O. A name, if given, is ignored: events are local.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// The result of an overlapped operation: the byte count in *transferred,
// and FALSE (with GetLastError) when the operation failed.
BOOL GetOverlappedResult(HANDLE port, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);

DWORD GetLastError();
void SetLastError(DWORD error);

// Releases a port (its exclusive hold and descriptor) or an event. FALSE,
// with ERROR_INVALID_HANDLE, for a handle that is not open; on POSIX also
// for the console handles, which last as long as the program.
BOOL CloseHandle(HANDLE object);

// The console: STD_OUTPUT_HANDLE gives standard output, STD_ERROR_HANDLE
// standard error; STD_INPUT_HANDLE gives standard input, which takes no
// colour. The same handle on every call.
HANDLE GetStdHandle(DWORD which);

// Sets the text colour of later output on standard output or standard
// error. On a terminal it writes the ANSI sequence through that stream's own
// FILE (stdout, stderr), keeping output in order; when the stream is not a
// terminal it writes nothing and returns FALSE, with ERROR_INVALID_HANDLE,
// as Windows does for a redirected handle.
// Bits 0-3 of `attributes` are the foreground (blue 0x01, green 0x02, red
// 0x04, intensity 0x08), bits 4-7 the background in the same order.
// On POSIX the sequence is ESC [ f m, or ESC [ f ; b m when a background
// is given (bits 4-7 not all 0). With c the ANSI colour of the red, green
// and blue bits (red 1, green 2, blue 4), f is 30 + c, or 90 + c with the
// intensity bit; b is 40 + c, or 100 + c with the background's intensity.
// So 0x0C (bright red) writes "\x1b[91m", 0x08 (dark grey) "\x1b[90m",
// 0x07 "\x1b[37m". A background 0 writes nothing for it and leaves the
// background as it was.
BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);

#endif
