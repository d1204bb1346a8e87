// Types that are recognised but never measured, and types whose files have one fixed length.
#include "carve/validators/validators.h"

namespace kv::carve {

Measurement CheckNothing(ByteReader&, const Candidate&) { return {}; }

// A J6I picture file is always 196,608 bytes; a shorter rest of the medium holds only part of one.
Measurement MeasureJ6i(ByteReader& bytes, const Candidate&) {
    constexpr uint64_t kJ6iBytes = 196'608;
    return {bytes.Limit() >= kJ6iBytes ? kJ6iBytes : bytes.Limit(), {}};
}

}  // namespace kv::carve
