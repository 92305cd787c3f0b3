// The memory-image upload: the upload frames that carry an image, the
// upload that reads an image file into them, and the start command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame.h"
#include "requests.h"

class VySerialPort;

// An upload frame (id 0xB9) is always 1011 bytes:
//   0x55 0xAA addr 0xB9
//   chunk_addr  4 bytes, most significant first: the device address of its first data byte
//   chunk_len   2 bytes, most significant first: how many of its data bytes are image
//   chunk_data  250 words, each least significant byte first: the image's words, then
//               the pad word 0xABCDABCD (0xCD 0xAB 0xCD 0xAB) up to the end
//   0x00        where other frames carry their checksum
// Frame i of an image at start_addr has chunk_addr start_addr + 1000 i (modulo
// 2^32); only the last can have chunk_len below 1000.
constexpr uint8_t kUploadId = 0xB9;
constexpr uint8_t kStartId = 0xBA;  // the start command: 0x55 0xAA addr 0xBA, the start address, checksum
constexpr uint32_t kUploadChunkBytes = 1000;
constexpr size_t kUploadChunkWords = kUploadChunkBytes / 4;
constexpr uint32_t kUploadPadWord = 0xABCDABCD;
constexpr size_t kUploadFrameLength = kRequestCommands[request_index(kUploadId)].paramLength + kFrameOverhead;
static_assert(kUploadFrameLength == kFrameOverhead + 4 + 2 + kUploadChunkBytes, "the upload row's length");

// An upload frame with every word the pad word.
std::string upload_frame(uint8_t addr, uint32_t chunkAddr, uint16_t chunkLen);
// The fields of an upload frame: its chunk_addr and chunk_len, word j (0 to
// 249) of its chunk_data.
void put_upload_chunk(std::string& frame, uint32_t chunkAddr, uint16_t chunkLen);
void put_upload_word(std::string& frame, size_t j, uint32_t word);
uint32_t upload_word(const std::string& frame, size_t j);
uint32_t upload_chunk_addr(const std::string& frame);
uint16_t upload_chunk_len(const std::string& frame);

// How an upload ended, for the program that starts the image next.
enum class Upload : uint8_t {
    Sent,        // every frame went out whole
    NotOpened,   // "Can't open file": the file could not be opened or read, and no frame went out
    NotWhole,    // refused, cut short, or a frame went out short (reported): the device does not
                 // hold the image; do not start it
    PortFailed,  // the port failed during the upload: the frames stopped at the first that
                 // failed (reported), the failure itself is not; do not start the image
};

// The largest image whose frames the 32-bit byte count can carry: frames
// of 1000 bytes up to 4294967000.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFu / kUploadChunkBytes * kUploadChunkBytes;

// Where an upload takes the image's words from: opened anew for each of the
// two passes.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Starts a pass at the first word (past the address token); false when
    // the image cannot be opened.
    virtual bool open() = 0;
    // The next n words of the pass, or as many as are left; how many it gave.
    virtual size_t nextWords(uint32_t* words, size_t n) = 0;
    // Whether a read failed in this pass, as opposed to the words ending.
    virtual bool failed() const = 0;
    // Ends the pass.
    virtual void close() = 0;
};

// Uploads the memory-image file at image_path (see image_file.h) to the
// device, from start_addr on, in upload frames. The file is read twice, in
// text mode: once to count the words, then, after the line
// "Image size to be download by UART: %6u Bytes" with the size of the
// frames (1000 a frame; unsigned, as the count is), to send them one frame
// at a time. A frame that goes out short is reported and the next follows;
// "boot_upload done" ends an upload that went through every frame.
//   - A file that cannot be opened, or whose counting read fails, prints
//     "Can't open file" and sends nothing more (NotOpened).
//   - An image too large for the 32-bit byte count (more than
//     kMaxImageBytes) is refused with an error line before anything is
//     sent (NotWhole).
//   - A second pass that gives fewer words than the first counted (the
//     file shrank, came through a pipe or a FIFO, or failed to read) sends
//     no frame it cannot fill with image words: the frames sent stay sent,
//     and an error line names the file and how much of the image went
//     (NotWhole). A FIFO is not opened a second time: it would wait for a
//     writer.
//   - A file that grew between the passes sends the words first counted.
//   - When one or more frames went out short, an error line after the
//     done line names the file and how many (NotWhole).
//   - A frame that goes out short on a port that has failed
//     (VySerialPort::lineFailed) ends the upload there (PortFailed).
Upload boot_upload(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_path);

// boot_upload with its words from `image`; `image_name` names it in the
// error lines.
Upload upload_image(VySerialPort* port, uint8_t addr, uint32_t start_addr, const char* image_name,
                    ImageSource& image);

// Starts the uploaded image at the address in buf[1..4], most significant
// byte first.
bool boot_exec(VySerialPort* port, uint8_t addr, const uint8_t* buf);
