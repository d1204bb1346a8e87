// Forward searches through a candidate's bytes, for the validators that measure by a pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "carve/validator.h"

namespace kv::carve {

// The first offset in [from, end) at which `pattern` lies whole, end being `end` or the data's end;
// patterns that straddle two of the reader's windows are found too.
std::optional<uint64_t> findPattern(ByteReader& bytes, uint64_t from, uint64_t end, std::string_view pattern);

}  // namespace kv::carve
