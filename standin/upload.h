// The board's side of the memory-image upload: it collects the upload
// frames (0xB9) of an image and, on the start frame (0xBA), says what it got.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ImageUpload {
public:
    // Takes one of the upload's frames and adds a line to `problems` for
    // each fault it finds in it, in the device log's form "bad REASON HEX":
    //   bad chunk_addr   not the address where the previous frame's data ends
    //   bad chunk_len    0, above 1000 or not a multiple of 4, or a frame
    //                    that follows one of fewer than 1000 bytes
    //   bad pad          a data byte past chunk_len that is not the pad word's
    //   bad start        a start frame whose address is not where the image
    //                    it follows begins
    // (A last byte other than 0x00 keeps a frame from being one at all.)
    // The answer to a start frame is "image of N bytes started at 0xADDR"
    // and a line end, then a zero byte; an upload frame has none. The start
    // frame ends the image: the next upload frame begins another.
    std::optional<std::string> take(const std::string& frame, std::vector<std::string>& problems);

private:
    std::optional<std::string> start(const std::string& frame, std::vector<std::string>& problems);
    void collect(const std::string& frame, std::vector<std::string>& problems);

    bool begun_ = false;     // an upload frame has come since the last start
    bool lastCame_ = false;  // one of fewer than 1000 bytes has
    uint32_t firstAddr_ = 0;
    uint32_t nextAddr_ = 0;
    uint32_t bytes_ = 0;
};
