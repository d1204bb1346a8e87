// Text conversions: UTF-16 and code page 437 to and from UTF-8, and FAT date/time words to seconds.
#include "platform/text.h"

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kv::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at text[pos], advancing pos. Malformed input (a stray continuation byte, a
// truncated sequence, an overlong form, an encoded surrogate, a value past U+10FFFF) gives U+FFFD and
// consumes one byte, so decoding always makes progress.
char32_t decodeUtf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2; cp = lead & 0x1F; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3; cp = lead & 0x0F; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4; cp = lead & 0x07; minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (length > text.size() - pos) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

template <typename Fn>
void forEachCodePoint(std::string_view text, Fn fn) {
    size_t pos = 0;
    while (pos < text.size()) fn(decodeUtf8(text, pos));
}

// Code page 437, upper half (0x80-0xFF). The lower half is ASCII, as the system's own OEM conversion
// maps it (0x00-0x1F stay control characters, not the glyphs the screen font drew for them).
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

unsigned daysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp) {
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    });
    return out;
}

std::string cp437ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        appendUtf8(out, byte < 0x80 ? char32_t(byte) : char32_t(kCp437High[byte - 0x80]));
    }
    return out;
}

std::string utf8ToCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            return;
        }
        char mapped = '_';
        for (size_t i = 0; i < kCp437High.size(); ++i) {
            if (kCp437High[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    });
    return out;
}

namespace {

// The moment of a wall-clock time in this machine's zone; nothing when the zone has no rule for it
// (mktime's -1, which lies before 1980 anyway).
std::optional<int64_t> localMoment(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                   unsigned second) {
    std::tm local {};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    local.tm_isdst = -1;
    const time_t moment = std::mktime(&local);
    if (moment == static_cast<time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(moment);
}

// mktime looks at the zone file again on every call, to see whether the zone changed: a scan converts
// several stamps per file. The zone's offset in one wall-clock hour is kept for a second and for the TZ
// it was found with, when the hour's first and last stamps agree on it (an hour with a change in it is
// always converted stamp by stamp).
struct HourOffset {
    int64_t hourStart = INT64_MIN;  // the hour's wall clock read as UTC
    int64_t offset = 0;
    std::optional<std::string> zone;  // TZ as it was, or none when it was not set
    std::chrono::steady_clock::time_point found;
};

std::optional<int64_t> zoneOffsetOfHour(unsigned year, unsigned month, unsigned day, unsigned hour,
                                        int64_t hourStart) {
    constexpr auto kKeptFor = std::chrono::seconds(1);
    thread_local std::array<HourOffset, 8> kept;
    thread_local size_t next = 0;
    const char* tz = std::getenv("TZ");
    const std::optional<std::string> zone = tz ? std::optional<std::string>(tz) : std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    for (const HourOffset& entry : kept) {
        if (entry.hourStart == hourStart && now - entry.found < kKeptFor && entry.zone == zone) return entry.offset;
    }
    const std::optional<int64_t> first = localMoment(year, month, day, hour, 0, 0);
    const std::optional<int64_t> last = localMoment(year, month, day, hour, 59, 58);
    if (!first || !last || hourStart - *first != hourStart + 3598 - *last) return std::nullopt;
    HourOffset& entry = kept[next++ % kept.size()];
    entry = HourOffset{hourStart, hourStart - *first, zone, now};
    return entry.offset;
}

}  // namespace

int64_t fatTimeToTime(uint16_t fatDate, uint16_t fatTime) {
    if (fatDate == 0) return 0;
    const unsigned year = 1980 + (fatDate >> 9);
    unsigned month = (fatDate >> 5) & 0x0F;
    unsigned day = fatDate & 0x1F;
    unsigned hour = fatTime >> 11;
    unsigned minute = (fatTime >> 5) & 0x3F;
    unsigned second = (fatTime & 0x1F) * 2;
    // Cameras and old tools write out-of-range fields; clamp them so the stamp stays a real moment.
    month = month < 1 ? 1 : month > 12 ? 12 : month;
    const unsigned lastDay = daysInMonth(year, month);
    day = day < 1 ? 1 : day > lastDay ? lastDay : day;
    hour = hour > 23 ? 23 : hour;
    minute = minute > 59 ? 59 : minute;
    second = second > 58 ? 58 : second;
    // FAT keeps the wall clock of the camera or computer that wrote the entry, so the moment is that
    // wall-clock time in this machine's time zone, whichever of its standard or daylight offsets was in
    // force on that date. A time the spring change skips is moved past the gap; one the autumn change
    // repeats takes the zone's first choice.
    const int64_t wall = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    const int64_t hourStart = wall - minute * 60 - second;
    if (const std::optional<int64_t> offset = zoneOffsetOfHour(year, month, day, hour, hourStart))
        return wall - *offset;
    if (const std::optional<int64_t> moment = localMoment(year, month, day, hour, minute, second)) return *moment;
    // No zone rule serves the date: the wall clock read as UTC.
    return wall;
}

void timeToFatTime(int64_t time, uint16_t& fatDate, uint16_t& fatTime) {
    fatDate = 0;
    fatTime = 0;
    if (time == 0) return;
    const auto moment = static_cast<time_t>(time);
    std::tm local {};
    if (localtime_r(&moment, &local) == nullptr) return;
    const int year = local.tm_year + 1900;
    // FAT holds 1980 to 2107: a moment outside is kept at the nearest end of that range.
    if (year < 1980) {
        fatDate = (1 << 5) | 1;  // 1980-01-01 00:00:00
        return;
    }
    if (year > 2107) {
        fatDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        fatTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    fatDate = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second is the last of its minute
    fatTime = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
}

}  // namespace kv::platform
