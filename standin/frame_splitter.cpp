// Cutting the received stream into request frames and junk.
#include "frame_splitter.h"

#include "requests.h"

namespace {

const char* reason(Received::Kind kind) {
    switch (kind) {
    case Received::Kind::NoSync: return "nosync";
    case Received::Kind::UnknownId: return "id";
    case Received::Kind::BadChecksum: return "checksum";
    case Received::Kind::Cut: return "cut";
    case Received::Kind::Frame: break;
    }
    return "";
}

}  // namespace

std::string hex_bytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

namespace {

// Image-upload frames carry 0x00 where the others carry their sum.
bool checksum_matches(const std::string& frame, const RequestCommand& row) {
    const uint8_t expected = row.source == ParamSource::Built ? 0 : frame_checksum(frame);
    return static_cast<uint8_t>(frame.back()) == expected;
}

}  // namespace

std::string log_line(const Received& received) {
    if (received.kind == Received::Kind::Frame) return hex_bytes(received.bytes);
    return std::string("bad ") + reason(received.kind) + " " + hex_bytes(received.bytes);
}

// Moves the first unsplit byte to the run of junk. Every kind but NoSync
// begins at a sync code, and so begins a run of its own.
void FrameSplitter::takeJunk(Received::Kind kind, std::vector<Received>& out) {
    if (kind != Received::Kind::NoSync) flushJunk(out);
    if (junk_.empty()) junkKind_ = kind;
    junk_ += unsplit_[0];
    unsplit_.erase(0, 1);
    if (junk_.size() >= kLongestJunk) flushJunk(out);
}

void FrameSplitter::flushJunk(std::vector<Received>& out) {
    if (junk_.empty()) return;
    out.push_back({junkKind_, junk_});
    junk_.clear();
}

// A byte that does not start a frame is dropped alone and the search goes
// on at the next one, so that a frame right behind a stray byte or a broken
// frame is still found. Stops at the start of a frame still coming.
void FrameSplitter::split(std::vector<Received>& out) {
    while (!unsplit_.empty()) {
        if (static_cast<uint8_t>(unsplit_[0]) != kSync0) {
            takeJunk(Received::Kind::NoSync, out);
            continue;
        }
        if (unsplit_.size() < 2) return;
        if (static_cast<uint8_t>(unsplit_[1]) != kSync1) {
            takeJunk(Received::Kind::NoSync, out);
            continue;
        }
        if (unsplit_.size() < 4) return;
        const RequestCommand* row = find_request(static_cast<uint8_t>(unsplit_[3]));
        if (row == nullptr) {
            takeJunk(Received::Kind::UnknownId, out);
            continue;
        }
        const size_t length = row->paramLength + kFrameOverhead;
        if (unsplit_.size() < length) return;
        const std::string frame = unsplit_.substr(0, length);
        if (!checksum_matches(frame, *row)) {
            takeJunk(Received::Kind::BadChecksum, out);
            continue;
        }
        flushJunk(out);
        out.push_back({Received::Kind::Frame, frame});
        unsplit_.erase(0, length);
    }
}

std::vector<Received> FrameSplitter::feed(const std::string& bytes) {
    std::vector<Received> out;
    unsplit_ += bytes;
    split(out);
    return out;
}

std::vector<Received> FrameSplitter::flush() {
    std::vector<Received> out;
    while (!unsplit_.empty()) {
        takeJunk(Received::Kind::Cut, out);
        split(out);
    }
    flushJunk(out);
    return out;
}
