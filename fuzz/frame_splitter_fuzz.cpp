// The stand-in device reads whatever a program writes: any stream, cut into
// any chunks, must split without fault into good frames and bounded junk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame_splitter.h"
#include "requests.h"

namespace {

void check(const Received& piece) {
    if (piece.bytes.empty() || piece.bytes.size() > kLongestJunk + kMaxFrameLength) abort();
    if (piece.kind != Received::Kind::Frame) return;
    const std::string& f = piece.bytes;
    const RequestCommand* row = find_request(static_cast<uint8_t>(f[3]));
    if (!row || f.size() != row->paramLength + kFrameOverhead) abort();
    if (static_cast<uint8_t>(f[0]) != kSync0 || static_cast<uint8_t>(f[1]) != kSync1) abort();
    if (row->source != ParamSource::Built && static_cast<uint8_t>(f.back()) != frame_checksum(f)) abort();
}

}  // namespace

// The first byte of the input sets the chunk size; a chunk of size 0 stands
// for a pause on the line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = data[0] % 64;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    FrameSplitter splitter;
    for (size_t at = 0; at < stream.size();) {
        if (chunk == 0) {
            for (const Received& piece : splitter.feed(stream.substr(at, 7))) check(piece);
            for (const Received& piece : splitter.flush()) check(piece);
            at += 7;
        } else {
            for (const Received& piece : splitter.feed(stream.substr(at, chunk))) check(piece);
            at += chunk;
        }
    }
    for (const Received& piece : splitter.flush()) check(piece);
    if (splitter.pending()) abort();
    return 0;
}
