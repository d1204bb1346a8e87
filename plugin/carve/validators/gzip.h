// gzip files (GZ, GZIP): measured by their deflate streams and checked by their trailers.
#pragma once

#include <cstdint>
#include <vector>

#include "carve/validator.h"

namespace kv::carve {

// A raw deflate stream inflated to its end: where it ends and what it inflated to (gzip members, ZIP
// entries written with a data descriptor).
enum class Inflated : uint8_t { Whole, Cut, Broken };
struct DeflateStream {
    Inflated state = Inflated::Broken;
    uint64_t end = 0;            // Whole: the byte after the stream; Cut: the data's end
    uint32_t crc = 0;            // CRC-32 of what it inflated to
    uint64_t inflatedBytes = 0;
};
// Inflates the stream at `data`; `scratch` receives what it inflates to, piece by piece (it must not be empty).
// With a memory (the candidate at `mediumOffset` of the medium), a stream that begins or arrives where a block
// of the stream remembered begins ends as that one did, and tells where only (no CRC-32, no size); one that
// ends on its own is remembered in its place.
struct StreamMemory;
DeflateStream inflateStream(ByteReader& bytes, uint64_t data, std::vector<uint8_t>& scratch,
                            StreamMemory* memory = nullptr, uint64_t mediumOffset = 0);

// One or more gzip members back to back: each header, its deflate stream to its end, the CRC-32 and size
// trailer checked against what the stream inflates to. A stream the medium's end cuts is kept to there. The
// members after the first are the file's own records (a start found there is no file of its own).
Measurement CheckGzip(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
