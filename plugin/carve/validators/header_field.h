// Types whose first sector states their length (or a count it follows from), the internet shortcut measured
// inside its first sector, and small field conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "carve/validator.h"

namespace kv::carve {

// The little-endian number of up to eight bytes (bytes past the eighth add nothing).
uint64_t LittleEndianToUInt(std::span<const uint8_t> bytes);
// The number a text of hexadecimal digits writes (either case); nothing when a character is not a digit or
// the number needs more than 64 bits. An empty text is 0.
std::optional<uint64_t> HexToUInt(std::string_view text);
// The value of one hexadecimal digit (either case) at `position` digits from the number's end (0 the last);
// nothing when `digit` is not one of the sixteen or the position lies past 64 bits.
std::optional<uint64_t> HexDigitValue(char digit, unsigned position);

Measurement CheckNsf(ByteReader& bytes, const Candidate& candidate);
Measurement CheckRpt(ByteReader& bytes, const Candidate& candidate);
Measurement CheckWri(ByteReader& bytes, const Candidate& candidate);
Measurement CheckAif(ByteReader& bytes, const Candidate& candidate);
Measurement CheckAiff(ByteReader& bytes, const Candidate& candidate);
Measurement CheckDvf(ByteReader& bytes, const Candidate& candidate);
Measurement CheckMdx(ByteReader& bytes, const Candidate& candidate);
Measurement CheckQbb(ByteReader& bytes, const Candidate& candidate);
Measurement CheckEnl(ByteReader& bytes, const Candidate& candidate);
Measurement CheckSwf(ByteReader& bytes, const Candidate& candidate);
// CorelDRAW drawings in RIFF: the CDR row, and the RIFF start the database names when its form is CDR.
Measurement CheckCdr(ByteReader& bytes, const Candidate& candidate);
Measurement CheckUrl(ByteReader& bytes, const Candidate& candidate);

}  // namespace kv::carve
