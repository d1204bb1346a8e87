// The JPEG preview that a TIFF-based camera file names in its directories (tags 513 and 514, in the IFD
// chain or a SubIFD, where Nikon keeps its large preview), found by a bounded walk over the file's bytes
// as a reader serves them.
#pragma once

#include <cstdint>
#include <functional>

#include "kelvane/tiff.h"

namespace kv::frame {

struct EmbeddedPreview {
    uint32_t offset = 0;   // JPEGInterchangeFormat
    uint32_t length = 0;   // JPEGInterchangeFormatLength
};

// Serves the byte at `offset` of the file; false past its end or when it cannot be read.
using ByteReader = tiff::ByteSource;

// Walks the chain of IFDs from the header's first IFD and the SubIFDs it names: at most 1000 directories,
// none twice. Later directories override earlier values; a file without "II" or "MM" at its start gives
// nothing, a walk cut short keeps what was found.
EmbeddedPreview findEmbeddedPreview(const ByteReader& byteAt);

}  // namespace kv::frame
