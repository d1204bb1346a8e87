// KVSettings.dat and KVData.dat: golden bytes both ways, cut and damaged files, the type list's records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scan_settings.h"

namespace kv {
namespace {

// Appends v as four little-endian bytes, the order the archive uses for every 32-bit field.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}
void putBytes(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}
void putText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A settings object with every field set apart from its default, and patterns of each length form.
struct Golden {
    CScanPreserveSettings settings;
    std::vector<uint8_t> bytes;
};

// Builds the exact bytes storeScanSettings must produce. The layout is an 8-byte header, then ten
// 32-bit fields (the switches, bounds and both KB counts), then four times stored second before
// first, then four modes, then two counted string lists. This puts the first list's count at
// offsets 80 to 83.
Golden makeGolden() {
    Golden g;
    CScanPreserveSettings& s = g.settings;
    s.iFilterKind = 2;
    s.iCreationFilter = 1;
    s.iModificationFilter = 0;
    s.iSizeFilter = 1;
    s.iDateSizeFilters = 1;
    s.iCreationSecondBound = 1;
    s.iModificationSecondBound = 0;
    s.iSizeSecondBound = 1;
    s.iSizeKB1 = 2;
    s.iSizeKB2 = 0x12345678;
    s.tModificationTime2 = 1'200'000'000;
    // Stored as 0xFFFFFFFB, the 32-bit two's complement of -5.
    s.tModificationTime1 = -5;
    s.tCreationTime2 = 0x7FFFFFFF;
    s.tCreationTime1 = 1;
    s.iCreationMode = 0;
    s.iModificationMode = 2;
    s.iSizeMode = 1;
    s.iUnusedMode = 7;
    // String lengths use three forms. Below 255 the length is one byte. For 255 it is 0xFF
    // followed by a 16-bit length, here 0xFF 0x00. Past 16 bits it is 0xFF, then 0xFFFF, then a
    // 32-bit length.
    const std::string short254(254, 'a');   // still the one-byte form
    const std::string long255(255, 'b');    // 0xFF and a 16-bit length
    const std::string huge(70'000, 'c');    // 0xFF, 0xFFFF and a 32-bit length
    s.lstNamePatterns = {"*.JPG", short254, long255};
    s.lstUnused4 = {huge, ""};

    std::vector<uint8_t>& b = g.bytes;
    putBytes(b, {5, 'K', 'V', 'V', 'e', 'r', 1, '1'});
    for (uint32_t v : {2u, 1u, 0u, 1u, 1u, 1u, 0u, 1u, 2u, 0x12345678u})
        putU32(b, v);
    for (uint32_t v : {1'200'000'000u, 0xFFFFFFFBu, 0x7FFFFFFFu, 1u})
        putU32(b, v);
    for (uint32_t v : {0u, 2u, 1u, 7u})
        putU32(b, v);
    putU32(b, 3);
    putBytes(b, {5});
    putText(b, "*.JPG");
    putBytes(b, {254});
    putText(b, short254);
    putBytes(b, {0xFF, 0xFF, 0x00});
    putText(b, long255);
    putU32(b, 2);
    putBytes(b, {0xFF, 0xFF, 0xFF});
    putU32(b, 70'000);
    putText(b, huge);
    // An empty string costs only its one length byte of 0.
    putBytes(b, {0});
    return g;
}

// Two settings count as equal when they store to the same bytes, which compares every archived
// field at once.
void expectSame(const CScanPreserveSettings& a, const CScanPreserveSettings& b) {
    EXPECT_EQ(storeScanSettings(a), storeScanSettings(b));
}

TEST(SettingsArchive, StoresTheGoldenBytes) {
    const Golden g = makeGolden();
    EXPECT_EQ(storeScanSettings(g.settings), g.bytes);
}

TEST(SettingsArchive, LoadsTheGoldenBytes) {
    const Golden g = makeGolden();
    CScanPreserveSettings loaded;
    ASSERT_EQ(loadScanSettings(g.bytes, loaded), ArchiveLoad::Loaded);
    EXPECT_EQ(loaded.iFilterKind, 2);
    EXPECT_EQ(loaded.iSizeKB2, 0x12345678);
    EXPECT_EQ(loaded.tModificationTime1, -5);  // times are signed
    EXPECT_EQ(loaded.tCreationTime2, 0x7FFFFFFF);
    EXPECT_EQ(loaded.iUnusedMode, 7);
    ASSERT_EQ(loaded.lstNamePatterns.size(), 3u);
    EXPECT_EQ(loaded.lstNamePatterns.back().size(), 255u);
    ASSERT_EQ(loaded.lstUnused4.size(), 2u);
    EXPECT_EQ(loaded.lstUnused4.front().size(), 70'000u);
    expectSame(loaded, g.settings);
}

TEST(SettingsArchive, FreshSettingsFilterNothingAndRoundTrip) {
    const CScanPreserveSettings fresh;
    // In the default settings the master date and size switch is off, and size mode -1 is not one
    // of the size modes, so a fresh object drops no file.
    EXPECT_EQ(fresh.iDateSizeFilters, 0);
    EXPECT_EQ(fresh.iSizeMode, -1);
    CScanPreserveSettings loaded;
    // The 9 is there to show that a successful load overwrites every field.
    loaded.iFilterKind = 9;
    ASSERT_EQ(loadScanSettings(storeScanSettings(fresh), loaded), ArchiveLoad::Loaded);
    expectSame(loaded, fresh);
}

TEST(SettingsArchive, AForeignHeaderChangesNothing) {
    for (const char* version : {"2", "", "10"}) {
        std::vector<uint8_t> bytes = makeGolden().bytes;
        // Bytes 6 and 7 are the version's length byte and its single character. Each case puts a
        // different length-prefixed version there: another value, an empty one, or a longer one.
        bytes.erase(bytes.begin() + 6, bytes.begin() + 8);
        bytes.insert(bytes.begin() + 6, static_cast<uint8_t>(std::strlen(version)));
        bytes.insert(bytes.begin() + 7, version, version + std::strlen(version));
        CScanPreserveSettings s;
        EXPECT_EQ(loadScanSettings(bytes, s), ArchiveLoad::BadHeader) << version;
        // A BadHeader result leaves the target exactly at its defaults.
        expectSame(s, CScanPreserveSettings{});
    }
    std::vector<uint8_t> bytes = makeGolden().bytes;
    // Only the case of one tag byte changes, and that alone is rejected.
    bytes[1] = 'k';  // the tag compares exactly
    CScanPreserveSettings s;
    EXPECT_EQ(loadScanSettings(bytes, s), ArchiveLoad::BadHeader);
}

// Every cut of the golden file: the header cut changes nothing; a later cut keeps what came before.
TEST(SettingsArchive, ACutFileKeepsWhatWasReadBefore) {
    const Golden g = makeGolden();
    // Every cut length up to 200 is tried, then steps of 997 reach into the 70,000-byte string
    // without trying each length. Every length is below the full size, so no cut may load
    // completely.
    for (size_t length = 0; length < g.bytes.size(); length += (length < 200 ? 1 : 997)) {
        CScanPreserveSettings s;
        const ArchiveLoad result = loadScanSettings(std::span(g.bytes).first(length), s);
        ASSERT_NE(result, ArchiveLoad::Loaded) << length;
        if (length < 8) {
            EXPECT_EQ(result, ArchiveLoad::BadHeader) << length;
            expectSame(s, CScanPreserveSettings{});
        }
        // From 84 bytes on, all 80 bytes of fixed fields have been read, so they must survive
        // whatever cut follows.
        if (length >= 84) {  // integers, times and modes all read
            EXPECT_EQ(s.iSizeKB2, 0x12345678) << length;
            EXPECT_EQ(s.tCreationTime1, 1) << length;
            EXPECT_EQ(s.iUnusedMode, 7) << length;
        }
    }
    // Cut inside the third pattern: the two before it stay in the list.
    CScanPreserveSettings s;
    // 84 covers the fixed fields and the first count, 6 is the first pattern (1+5) and 255 the
    // second (1+254). The last 10 bytes are the third pattern's three length bytes plus 7 of its
    // 255 characters.
    EXPECT_EQ(loadScanSettings(std::span(g.bytes).first(84 + 6 + 255 + 10), s), ArchiveLoad::Cut);
    EXPECT_EQ(s.lstNamePatterns.size(), 2u);
}

TEST(SettingsArchive, LengthsAndCountsAreBoundedByTheBytesLeft) {
    // The default settings end with two zero counts for the empty lists. Dropping those 8 bytes
    // lets each case append its own list data.
    std::vector<uint8_t> head = storeScanSettings(CScanPreserveSettings{});
    head.resize(head.size() - 8);  // drop both empty counts
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
    };
    std::vector<Case> cases = {
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 1, 'x'}},
        {"32-bit length past the end", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}},
        {"16-bit length past the end", {1, 0, 0, 0, 0xFF, 0x00, 0x10, 'x'}},
        {"byte length past the end", {1, 0, 0, 0, 0xFE, 'x'}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = head;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        CScanPreserveSettings s;
        EXPECT_EQ(loadScanSettings(bytes, s), ArchiveLoad::Cut) << c.what;
    }
    // A negative count holds no strings.
    std::vector<uint8_t> bytes = head;
    // 0x80000000 read as signed is negative, so the list loads with no strings. The "old" pattern
    // already in the target is replaced, not kept.
    putU32(bytes, 0x80000000u);
    putU32(bytes, 0);
    CScanPreserveSettings s;
    s.lstNamePatterns = {"old"};
    EXPECT_EQ(loadScanSettings(bytes, s), ArchiveLoad::Loaded);
    EXPECT_TRUE(s.lstNamePatterns.empty());
}

// Empty strings cost one byte each in the file but a list node each in memory, and every found file is
// matched against every pattern: a count beyond any real filter list is damage, even when the bytes are there.
TEST(SettingsArchive, APatternCountBeyondAnyRealListIsDamage) {
    std::vector<uint8_t> head = storeScanSettings(CScanPreserveSettings{});
    head.resize(head.size() - 8);  // drop both empty counts
    // 65,536 empty patterns is the largest count accepted. Above it the result is Cut and the list
    // stays empty, even though every byte is present.
    for (const uint32_t count : {65'536u, 65'537u, 200'000u}) {
        std::vector<uint8_t> bytes = head;
        putU32(bytes, count);
        bytes.insert(bytes.end(), count, 0);  // that many empty patterns
        putU32(bytes, 0);
        CScanPreserveSettings s;
        const ArchiveLoad load = loadScanSettings(bytes, s);
        if (count <= 65'536u) {
            EXPECT_EQ(load, ArchiveLoad::Loaded) << count;
            EXPECT_EQ(s.lstNamePatterns.size(), count);
        } else {
            EXPECT_EQ(load, ArchiveLoad::Cut) << count;
            EXPECT_TRUE(s.lstNamePatterns.empty()) << count;
        }
    }
}

TEST(SettingsArchive, AMissingFileChangesNothing) {
    CScanPreserveSettings s;
    s.iFilterKind = 1;
    // NotOpened leaves the target untouched, so the filter kind of 1 set before the call survives.
    EXPECT_EQ(loadScanSettingsFile("/nonexistent/KVSettings.dat", s), ArchiveLoad::NotOpened);
    EXPECT_EQ(s.iFilterKind, 1);
}

std::vector<uint8_t> typeRecord(uint32_t value, const std::string& extension) {
    // Filling with 0xEE lets the tests see that bytes after the extension's terminator are kept as
    // read.
    std::vector<uint8_t> r(FileTypeRecord::kSize, 0xEE);  // the unread rest is arbitrary
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<uint8_t>(value >> (8 * i));
    std::memcpy(r.data() + 4, extension.c_str(), extension.size() + 1);
    return r;
}

TEST(TypeList, KeepsUsedRecordsInOrderAndDropsAPartialTail) {
    std::vector<uint8_t> file(kTypeListMagic, kTypeListMagic + kTypeListMagicSize);
    for (const auto& [value, extension] :
         std::vector<std::pair<uint32_t, std::string>>{{1, "JPG"}, {0, "GIF"}, {0x80000000u, "TIF"}}) {
        const auto r = typeRecord(value, extension);
        file.insert(file.end(), r.begin(), r.end());
    }
    const auto partial = typeRecord(1, "PNG");
    // Only 60 bytes of a fourth record: a tail shorter than FileTypeRecord::kSize is ignored.
    file.insert(file.end(), partial.begin(), partial.begin() + 60);

    const std::vector<FileTypeRecord> list = loadTypeList(file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].extension(), "JPG");
    EXPECT_EQ(list[1].extension(), "TIF");
    EXPECT_EQ(list[1].value(), 0x80000000u);
    // Offset 123 lies past "TIF" and its terminator, so this shows that the whole record is
    // copied, not just the extension.
    EXPECT_EQ(list[1].bytes[123], 0xEE);  // kept whole
}

TEST(TypeList, AnExtensionWithoutTerminatorEndsWithTheRecord) {
    std::vector<uint8_t> file(kTypeListMagic, kTypeListMagic + kTypeListMagicSize);
    std::vector<uint8_t> r(FileTypeRecord::kSize, 'Z');
    r[0] = 1;
    r[1] = r[2] = r[3] = 0;
    file.insert(file.end(), r.begin(), r.end());
    const auto list = loadTypeList(file);
    ASSERT_EQ(list.size(), 1u);
    // With no terminator the extension runs to the record's end: 120 bytes after the 4-byte value,
    // so a record ends at offset 124.
    EXPECT_EQ(list[0].extension(), std::string(120, 'Z'));
}

TEST(TypeList, AForeignOrShortFileIsEmpty) {
    const auto r = typeRecord(1, "JPG");
    // Each header differs from the expected magic: another digit, one character short, or
    // lowercase. None of them may yield records.
    for (const std::string& magic : {std::string("KVV 2  "), std::string("KVV 1 "), std::string("kvv 1  ")}) {
        std::vector<uint8_t> file(magic.begin(), magic.end());
        file.insert(file.end(), r.begin(), r.end());
        EXPECT_TRUE(loadTypeList(file).empty()) << magic;
    }
    // An empty input and a missing file both give an empty list rather than an error.
    EXPECT_TRUE(loadTypeList({}).empty());
    EXPECT_TRUE(loadTypeListFile("/nonexistent/KVData.dat").empty());
}

}  // namespace
}  // namespace kv
