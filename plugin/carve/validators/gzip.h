// gzip files (GZ, GZIP): measured by their deflate streams and checked by their trailers.
#pragma once

#include "carve/validator.h"

namespace kv::carve {

// One or more gzip members back to back: each header, its deflate stream to its end, the CRC-32 and size
// trailer checked against what the stream inflates to. A stream the medium's end cuts is kept to there.
Measurement CheckGzip(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
