// The scan filter: name patterns, file types, the date modes and the size modes (64-bit sizes included).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/time_zone_env.h"
#include "scan_filter.h"

namespace kv {
namespace {

FileTypeRecord typeRecord(uint32_t value, const char* extension) {
    FileTypeRecord r;
    for (int i = 0; i < 4; ++i)
        r.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    std::memcpy(r.bytes.data() + 4, extension, std::strlen(extension) + 1);
    return r;
}

bool passesName(const CScanPreserveSettings& s, const std::vector<FileTypeRecord>& types, const char* name) {
    return PassesScanFilter(s, types, name, 0, 0, 0);
}

TEST(ScanFilter, NamePatternsTreatTheFirstCharacterAsAny) {
    CScanPreserveSettings s;
    s.iFilterKind = 2;
    EXPECT_FALSE(passesName(s, {}, "A.JPG"));  // no pattern: nothing passes
    s.lstNamePatterns = {"Xyz*.jpg"};
    EXPECT_TRUE(passesName(s, {}, "_YZ01.JPG"));
    EXPECT_TRUE(passesName(s, {}, "ayz.jpg"));
    EXPECT_FALSE(passesName(s, {}, "_YQ01.JPG"));
    s.lstNamePatterns = {"*.doc", "X"};  // a one-character pattern keeps its character
    EXPECT_TRUE(passesName(s, {}, "x"));
    EXPECT_FALSE(passesName(s, {}, "y"));
    EXPECT_TRUE(passesName(s, {}, "notes.DOC"));
    s.lstNamePatterns = {"\xC3\xA9t\xC3\xA9.txt"};  // the replaced first character is a whole one
    EXPECT_TRUE(passesName(s, {}, "_t\xC3\xA9.TXT"));
}

TEST(ScanFilter, FileTypesCompareTheNamesEnd) {
    CScanPreserveSettings s;
    s.iFilterKind = 1;
    EXPECT_TRUE(passesName(s, {}, "anything"));  // an empty list lets everything pass
    const std::vector<FileTypeRecord> jpg = {typeRecord(1, "jpg")};
    EXPECT_TRUE(passesName(s, jpg, "A.JPG"));
    EXPECT_TRUE(passesName(s, jpg, "AJPG"));
    EXPECT_FALSE(passesName(s, jpg, "JPG"));
    EXPECT_FALSE(passesName(s, jpg, "A.GIF"));
    const std::vector<FileTypeRecord> unused = {typeRecord(0, "*"), typeRecord(1, "GIF")};
    EXPECT_FALSE(passesName(s, unused, "A.JPG"));
    const std::vector<FileTypeRecord> all = {typeRecord(1, "GIF"), typeRecord(1, "*")};
    EXPECT_TRUE(passesName(s, all, "A.JPG"));
    EXPECT_TRUE(passesName(s, all, ""));
}

TEST(ScanFilter, FoldersAreNeverFiltered) {
    CScanPreserveSettings s;
    s.iFilterKind = 2;
    FindFileStruct folder;
    folder.csFileName = "DCIM";
    folder.bTypeOfFile = 1;
    EXPECT_TRUE(PassesScanFilter(s, {}, folder));
    folder.bTypeOfFile = 0;
    EXPECT_FALSE(PassesScanFilter(s, {}, folder));
}

struct SizeCase {
    int32_t mode;
    int32_t kb1;
    int32_t kb2;
    int32_t secondBound;
    uint64_t size;
    bool passes;
};

TEST(ScanFilter, SizeModesIn64Bits) {
    constexpr uint64_t GiB = 1ull << 30;
    const SizeCase cases[] = {
        {0, 2, 0, 0, 2047, false},
        {0, 2, 0, 0, 2048, true},
        {0, 2, 0, 0, 3071, true},
        {0, 2, 0, 0, 3072, false},
        // Mode 0 on a 5 GiB bound: the product no longer wraps at 4 GiB.
        {0, 5 * 1024 * 1024, 0, 0, 5 * GiB, true},
        {0, 5 * 1024 * 1024, 0, 0, 1 * GiB, false},
        {0, 1024 * 1024, 0, 0, 1 * GiB + 4 * GiB, false},  // a 5 GiB file is not one of 1 GiB
        {1, 10, 20, 1, 10 * 1024, true},
        {1, 10, 20, 1, 20 * 1024 + 1, false},
        {1, 10, 20, 0, 6 * GiB, true},
        {1, 10, 20, 1, 6 * GiB, false},
        {1, 4 * 1024 * 1024, 0, 0, 4 * GiB - 1, false},
        {1, 4 * 1024 * 1024, 0, 0, 4 * GiB, true},
        {2, 10, 0, 0, 10 * 1024, true},
        {2, 10, 0, 0, 10 * 1024 + 1, false},
        {2, 10, 5, 1, 7 * 1024, false},  // the second bound still drops above it
        {7, 10, 5, 1, 1, true},          // an unknown mode tests nothing
        {1, -1, 0, 0, 6 * GiB, false},   // a negative count is read as the unsigned value it stores
    };
    for (const SizeCase& c : cases) {
        CScanPreserveSettings s;
        s.iDateSizeFilters = 1;
        s.iSizeFilter = 1;
        s.iSizeMode = c.mode;
        s.iSizeKB1 = c.kb1;
        s.iSizeKB2 = c.kb2;
        s.iSizeSecondBound = c.secondBound;
        EXPECT_EQ(PassesScanFilter(s, {}, "a", 0, 0, c.size), c.passes)
            << "mode " << c.mode << " kb1 " << c.kb1 << " size " << c.size;
        s.iDateSizeFilters = 0;  // the master switch off: nothing is dropped
        EXPECT_TRUE(PassesScanFilter(s, {}, "a", 0, 0, c.size));
    }
}

struct DateCase {
    int32_t mode;
    int64_t first;
    int64_t second;
    int32_t secondBound;
    int64_t time;
    bool passes;
};

TEST(ScanFilter, DateModesForCreationAndModification) {
    const int64_t noon = 1'199'966'400;  // 2008-01-10 12:00 UTC: the same local day in every zone
    const DateCase cases[] = {
        {0, noon, noon + 100, 1, noon, true},
        {0, noon, noon + 100, 1, noon - 1, false},
        {0, noon, noon + 100, 1, noon + 101, false},
        {0, noon, noon + 100, 0, noon + 101, true},
        {1, noon, 0, 0, noon - 1, true},
        {1, noon, 0, 0, noon + 1, false},
        {1, noon, noon - 10, 1, noon - 5, false},  // both tests are "later than"
        {2, noon, 0, 0, noon + 60, true},
        {2, noon, 0, 0, noon + 3 * 86400, false},
        {-1, noon, 0, 0, 0, true},
    };
    for (const DateCase& c : cases) {
        CScanPreserveSettings creation;
        creation.iDateSizeFilters = 1;
        creation.iCreationFilter = 1;
        creation.iCreationMode = c.mode;
        creation.tCreationTime1 = c.first;
        creation.tCreationTime2 = c.second;
        creation.iCreationSecondBound = c.secondBound;
        EXPECT_EQ(PassesScanFilter(creation, {}, "a", c.time, 0, 0), c.passes) << c.mode << ' ' << c.time;

        CScanPreserveSettings modification;
        modification.iDateSizeFilters = 1;
        modification.iModificationFilter = 1;
        modification.iModificationMode = c.mode;
        modification.tModificationTime1 = c.first;
        modification.tModificationTime2 = c.second;
        modification.iModificationSecondBound = c.secondBound;
        EXPECT_EQ(PassesScanFilter(modification, {}, "a", 0, c.time, 0), c.passes) << c.mode << ' ' << c.time;
    }
}

// The date filters meet the stamps of a FAT walk: the stamps are the card's local wall-clock times, and the
// bounds the window gives are local days. A file written at 00:30 or 23:30 belongs to that day in every
// zone; read as UTC it moved to the day before (New York) or after (Berlin).
TEST(ScanFilter, FatStampsFallOnTheirLocalDay) {
    using test::fatDate;
    using test::fatTime;
    auto localMoment = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        parts.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&parts));
    };
    struct Stamp { uint16_t date; uint16_t time; bool onTheDay; };
    const Stamp stamps[] = {
        {fatDate(2024, 7, 1), fatTime(0, 30, 0), true},
        {fatDate(2024, 7, 1), fatTime(23, 30, 0), true},
        {fatDate(2024, 6, 30), fatTime(23, 30, 0), false},
        {fatDate(2024, 7, 2), fatTime(0, 30, 0), false},
    };
    for (const char* zoneName : {"UTC", "Europe/Berlin", "America/New_York"}) {
        const test::ScopedTimeZone zone(zoneName);
        CScanPreserveSettings sameDay;
        sameDay.iDateSizeFilters = 1;
        sameDay.iModificationFilter = 1;
        sameDay.iModificationMode = 2;
        sameDay.tModificationTime1 = localMoment(2024, 7, 1, 12, 0, 0);
        CScanPreserveSettings between;
        between.iDateSizeFilters = 1;
        between.iCreationFilter = 1;
        between.iCreationMode = 0;
        between.iCreationSecondBound = 1;
        between.tCreationTime1 = localMoment(2024, 7, 1, 0, 0, 0);
        between.tCreationTime2 = localMoment(2024, 7, 1, 23, 59, 59);
        for (const Stamp& stamp : stamps) {
            const int64_t t = platform::fatTimeToTime(stamp.date, stamp.time);
            EXPECT_EQ(PassesScanFilter(sameDay, {}, "DSC_0001.JPG", 0, t, 1), stamp.onTheDay)
                << zoneName << " same day, " << stamp.date << " " << stamp.time;
            EXPECT_EQ(PassesScanFilter(between, {}, "DSC_0001.JPG", t, 0, 1), stamp.onTheDay)
                << zoneName << " between, " << stamp.date << " " << stamp.time;
        }
    }
}

}  // namespace
}  // namespace kv
