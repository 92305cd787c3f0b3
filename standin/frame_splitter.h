// How the stand-in device cuts the byte stream it receives into request
// frames, and the line it logs for each piece.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The most bytes one piece of junk holds: a line that sends nothing but
// noise is still logged, in lines of bounded length.
constexpr size_t kLongestJunk = 4096;

// One piece of the received stream: a request frame, or bytes that are not one.
struct Received {
    enum class Kind {
        Frame,        // sync code, a known id code, its length, a good checksum
        NoSync,       // bytes before a sync code
        UnknownId,    // a sync code followed by an id code no request has
        BadChecksum,  // a whole frame of a known id whose checksum does not match
        Cut,          // the start of a frame, then silence
    };
    Kind kind;
    std::string bytes;
};

// Bytes as lower-case hex: "55aa00141428".
std::string hex_bytes(const std::string& bytes);

// A frame as lower-case hex ("55aa00141428"); anything else as
// "bad <reason> <hex>", the reason being nosync, id, checksum or cut.
std::string log_line(const Received& received);

class FrameSplitter {
public:
    // Takes the bytes as they came; returns the pieces they complete, in
    // order. Bytes that are no frame come out in runs, one piece from each
    // sync code (or from the start) to the next frame or sync code; a run
    // is held back until it ends, or until flush().
    std::vector<Received> feed(const std::string& bytes);

    // The line has fallen silent: what is held back will not become a frame.
    // A frame that has begun is cut, and the bytes behind its start are
    // searched again.
    std::vector<Received> flush();

    // Whether bytes are held back, that is whether flush() would return any.
    bool pending() const { return !unsplit_.empty() || !junk_.empty(); }

private:
    void split(std::vector<Received>& out);
    void takeJunk(Received::Kind kind, std::vector<Received>& out);
    void flushJunk(std::vector<Received>& out);

    std::string unsplit_;  // starts where the next frame may start
    std::string junk_;     // bytes already known to be no frame
    Received::Kind junkKind_ = Received::Kind::NoSync;  // how the run of junk began
};
