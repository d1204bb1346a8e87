// Text conversions: UTF-16 and code page 437 to and from UTF-8, and FAT time stamps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane/export.h"

namespace kv::platform {

// Lossless conversions; an unpaired surrogate becomes U+FFFD.
KV_API std::string utf16ToUtf8(std::u16string_view text);
KV_API std::u16string utf8ToUtf16(std::string_view text);

// OEM code page 437 (FAT short names) to UTF-8; every byte maps to one character.
KV_API std::string cp437ToUtf8(std::string_view text);
// UTF-8 to code page 437; characters the page lacks become '_'.
KV_API std::string utf8ToCp437(std::string_view text);

// FAT date and time words to seconds since 1970 over the whole FAT range 1980-2107. FAT keeps the local
// wall-clock time of whoever wrote the entry, so the words are read as local time in this machine's time
// zone, with the offset (standard or daylight) in force on that date. Invalid fields (month 0, day 0,
// hour 24...) are clamped to the nearest valid value; date 0 gives 0 ("no time").
KV_API int64_t fatTimeToTime(uint16_t fatDate, uint16_t fatTime);

// The other way: a moment as FAT date and time words of its local wall-clock time (to two seconds,
// rounded down). 0 gives date and time 0; moments outside 1980-2107 give that range's nearest end.
KV_API void timeToFatTime(int64_t time, uint16_t& fatDate, uint16_t& fatTime);

}  // namespace kv::platform
