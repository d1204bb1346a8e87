// Files built of sized chunks or boxes, measured along them: RealMedia and JPEG 2000.
#pragma once

#include "carve/validator.h"

namespace kv::carve {

// RealMedia: from the ".RMF" header chunk chunk after chunk (properties, media, content, data, index,
// metadata) to the end of the last one.
Measurement CheckRm(ByteReader& bytes, const Candidate& candidate);
// JPEG 2000 (JP2): from the signature box box after box to the end of the last; a file without a codestream
// box is not one.
Measurement CheckJp2(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
