// The scan filter: kind by name pattern or file type, then the date and size bounds.
#include "scan_filter.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "match.h"

namespace kv {
namespace {

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Length in bytes of the first UTF-8 character of text.
size_t firstCharacterBytes(std::string_view text) {
    size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

bool passesNamePatterns(const CScanPreserveSettings& settings, std::string_view name) {
    const std::string upperName = upperAscii(name);
    for (const std::string& stored : settings.lstNamePatterns) {
        std::string pattern = stored;
        // A deleted name has lost its first character, so the pattern's first one counts as any.
        const size_t first = pattern.empty() ? 0 : firstCharacterBytes(pattern);
        if (pattern.size() > first && pattern[0] != '*')
            pattern.replace(0, first, "?");
        if (gu_ismatching(upperAscii(pattern), upperName) == 1)
            return true;
    }
    return false;
}

bool passesTypeList(const std::vector<FileTypeRecord>& typeList, std::string_view name) {
    if (typeList.empty())
        return true;
    const std::string upperName = upperAscii(name);
    for (const FileTypeRecord& record : typeList) {
        if (record.value() == 0)
            continue;
        const std::string extension = upperAscii(record.extension());
        if (extension == "*")
            return true;
        if (extension.size() < upperName.size() &&
            upperName.compare(upperName.size() - extension.size(), extension.size(), extension) == 0)
            return true;
    }
    return false;
}

bool sameLocalDay(int64_t a, int64_t b) {
    const auto ta = static_cast<time_t>(a);
    const auto tb = static_cast<time_t>(b);
    struct tm da {};
    struct tm db {};
    if (!localtime_r(&ta, &da) || !localtime_r(&tb, &db))
        return false;
    return da.tm_year == db.tm_year && da.tm_mon == db.tm_mon && da.tm_mday == db.tm_mday;
}

// One date filter; the bounds are the stored 32-bit signed times.
bool passesDate(int64_t t, int32_t mode, int64_t first, int64_t second, int32_t secondBound) {
    switch (mode) {
    case 0:
        return !(t < first) && !(secondBound == 1 && t > second);
    case 1:
        return !(t > first) && !(secondBound == 1 && t > second);
    case 2:
        return sameLocalDay(t, first);
    default:
        return true;
    }
}

bool passesSize(const CScanPreserveSettings& s, uint64_t size) {
    // The KB counts are taken as unsigned 32-bit values, as stored, and multiplied in 64 bits: a bound
    // of 4 GiB or more no longer wraps, and neither do sizes beyond 4 GiB.
    const uint64_t lower = uint64_t(static_cast<uint32_t>(s.iSizeKB1)) * 1024;
    const uint64_t upper = uint64_t(static_cast<uint32_t>(s.iSizeKB2)) * 1024;
    switch (s.iSizeMode) {
    case 0:
        return !(size < lower || size >= lower + 1024);
    case 1:
        return !(size < lower) && !(s.iSizeSecondBound == 1 && size > upper);
    case 2:
        return !(size > lower) && !(s.iSizeSecondBound == 1 && size > upper);
    default:
        return true;
    }
}

}  // namespace

bool PassesScanFilter(const CScanPreserveSettings& s, const std::vector<FileTypeRecord>& typeList,
                      std::string_view name, int64_t creationTime, int64_t modificationTime, uint64_t sizeBytes) {
    if (s.iFilterKind == 2 && !passesNamePatterns(s, name))
        return false;
    if (s.iFilterKind == 1 && !passesTypeList(typeList, name))
        return false;
    if (s.iDateSizeFilters == 0)
        return true;
    if (s.iCreationFilter != 0 &&
        !passesDate(creationTime, s.iCreationMode, s.tCreationTime1, s.tCreationTime2, s.iCreationSecondBound))
        return false;
    if (s.iModificationFilter != 0 &&
        !passesDate(modificationTime, s.iModificationMode, s.tModificationTime1, s.tModificationTime2,
                    s.iModificationSecondBound))
        return false;
    if (s.iSizeFilter != 0 && !passesSize(s, sizeBytes))
        return false;
    return true;
}

bool PassesScanFilter(const CScanPreserveSettings& settings, const std::vector<FileTypeRecord>& typeList,
                      const FindFileStruct& file) {
    if (file.bTypeOfFile != 0)
        return true;
    return PassesScanFilter(settings, typeList, file.csFileName, file.tCreationTime, file.tModificationTime,
                            file.ulFileSize);
}

}  // namespace kv
