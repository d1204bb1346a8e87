// The NTFS parsers over bytes: boot-sector checks, record fix-ups, attribute walks, run lists, attribute
// lists, names and the folder paths rebuilt after a walk.
#include "ntfs/ntfs_format.h"

#include <gtest/gtest.h>

#include "plugin/ntfs/ntfs_builder.h"

namespace kv::ntfs {
namespace {

using test::bootSector;
using test::put;
using test::RecordBuilder;

// The builder's default sector, read back: a cluster is the sector size times the sectors per
// cluster, 512 × 8 = 4096 bytes, and the MFT starts at cluster 4.
TEST(NtfsBootSector, GoodSectorGivesItsGeometry) {
    const auto boot = parseBootSector(bootSector());
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->bytesPerSector, 512);
    EXPECT_EQ(boot->sectorsPerCluster, 8u);
    EXPECT_EQ(boot->clusterBytes, 4096u);
    EXPECT_EQ(boot->clusterCount, 8192u);
    EXPECT_EQ(boot->mftLcn, 4u);
    EXPECT_EQ(boot->recordBytes, 1024u);
}

// The cluster byte is a plain count up to 0x80; above that it is a negative shift. 0xF7 gives
// 2^(256 − 247) = 512 sectors. The record byte counts clusters when positive; otherwise it is a
// shift in bytes, so 0xF6 gives 2^10 = 1024.
TEST(NtfsBootSector, SizesFromTheirBytes) {
    struct Case {
        uint16_t bytesPerSector;
        uint8_t clusterByte;
        uint8_t recordByte;
        uint32_t sectorsPerCluster;
        uint32_t recordBytes;
    };
    // The last row gives records of 2 clusters × 512 bytes = 1024 bytes, with one-sector clusters.
    const Case cases[] = {
        {4096, 1, 0xF4, 1, 4096},        // 4096-byte sectors and records
        {4096, 0xF7, 0xF4, 512, 4096},   // 2 MiB clusters: 2^(256-247) sectors
        {512, 0xF4, 0xF6, 4096, 1024},   // 2 MiB clusters on 512-byte sectors
        {512, 0x80, 0xF6, 128, 1024},    // 0x80 itself is a count
        {512, 1, 2, 1, 1024},            // records of two clusters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerSector << " " << int(c.clusterByte));
        // SCOPED_TRACE names the sector size and cluster byte, so a failing row can be told apart
        // from the others.
        const auto boot = parseBootSector(bootSector(c.bytesPerSector, c.clusterByte, 1u << 24, 4, c.recordByte));
        ASSERT_TRUE(boot);
        EXPECT_EQ(boot->sectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(boot->recordBytes, c.recordBytes);
    }
}

// Each row overwrites one field of an otherwise good sector, and every row must be refused.
// Examples: 0xF3 gives 2^13 sectors of 512 bytes, which is 4 MiB; an MFT at cluster 8192 on a
// volume of 8192 clusters lies one cluster past the end.
TEST(NtfsBootSector, BadFieldsAreRefused) {
    struct Case {
        const char* what;
        size_t offset;
        uint64_t value;
        size_t width;
    };
    const Case cases[] = {
        {"OEM name", 3, 0x5441465344534D, 8},
        {"end marker", 510, 0, 2},
        {"sector size 0", 11, 0, 2},
        {"sector size not a power of two", 11, 768, 2},
        {"sector size 8192", 11, 8192, 2},
        {"cluster byte 0", 13, 0, 1},
        {"cluster byte not a power of two", 13, 6, 1},
        {"cluster above 2 MiB", 13, 0xF3, 1},
        {"cluster shift huge", 13, 0x81, 1},
        {"no sectors", 40, 0, 8},
        {"MFT past the end", 48, 8192, 8},
        {"MFT mirror past the end", 56, UINT64_MAX, 8},
        {"record byte 0", 64, 0, 1},
        {"record of 2^-8 bytes", 64, 0xF8, 1},
        {"record of 2^17 bytes", 64, 0xEF, 1},
        {"record of three clusters", 64, 3, 1},
        {"record of 64 clusters", 64, 64, 1},
    };
    // A fresh sector for each row keeps each damage alone, so a refusal can only come from the
    // field that row changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sector = bootSector();
        put(sector, c.offset, c.value, c.width);
        EXPECT_FALSE(parseBootSector(sector));
    }
    // A sector one byte short must be refused too, even though every field in the bytes it has is
    // good.
    const auto sector = bootSector();
    EXPECT_FALSE(parseBootSector(std::span(sector).first(511)));
}

// The value runs past byte 510, the tail of the first 512-byte sector. The parser must put those
// bytes back before the walk. The pattern i × 7 + 1 differs between neighbouring bytes, so a tail
// left unrestored or misplaced would show.
TEST(NtfsRecord, FixupsRestoreTheSectorTails) {
    // A value that crosses byte 510 keeps its own bytes once the fix-ups are applied.
    std::vector<uint8_t> value(600);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7 + 1);
    // flags(1) sets the in-use bit that inUse() reads back below.
    auto bytes = RecordBuilder().flags(1).resident(kAttrData, value).build();
    RecordHeader header;
    ASSERT_EQ(fixRecord(bytes, header), RecordState::Good);
    std::vector<Attribute> attrs;
    ASSERT_TRUE(walkAttributes(bytes, header, attrs));
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(attrs[0].value.begin(), attrs[0].value.end()), value);
    EXPECT_TRUE(header.inUse());
    EXPECT_FALSE(header.isDirectory());
}

// Fix-ups work in 512-byte strides whatever the record's size, so 512 bytes has one stride and
// 8192 bytes has sixteen.
TEST(NtfsRecord, RecordSizesOtherThan1024) {
    for (uint32_t size : {512u, 4096u, 8192u}) {
        auto bytes = RecordBuilder(size).fileName(makeReference(5, 5), u"a.txt").build();
        RecordHeader header;
        EXPECT_EQ(fixRecord(bytes, header), RecordState::Good) << size;
    }
}

// The number stated at 0x2C is compared on its low 32 bits only, and only when the array offset is
// 0x30 or more. A record stating 0 that is not in use is accepted anywhere but says nothing of its
// place. A record in use stating 0 away from place 0 is not at its place, yet still says nothing.
TEST(NtfsRecord, ARecordIsAtItsPlaceWhenItsHeaderNamesThatPlaceOrNone) {
    struct Case {
        const char* what;
        uint32_t stated;          // the number at 0x2C
        uint16_t arrayOffset;     // 0x30 and later: the header states a number
        uint64_t place;
        bool signature;
        bool inUse;
        bool atItsPlace;
        PlaceWitness witness;     // what it says of the place a run of the MFT's map puts there
    };
    const Case cases[] = {
        {"its own number", 70, 0x30, 70, true, true, true, PlaceWitness::Stands},
        {"another record's number", 71, 0x30, 70, true, true, false, PlaceWitness::Refutes},
        {"a blank record of a fresh format", 0, 0x30, 20, true, false, true, PlaceWitness::SaysNothing},
        {"a copy of record 0 elsewhere", 0, 0x30, 20, true, true, false, PlaceWitness::SaysNothing},
        {"record 0 at its place", 0, 0x30, 0, true, true, true, PlaceWitness::Stands},
        {"the low 32 bits of a number past them", 5, 0x30, (uint64_t{1} << 32) + 5, true, true, true,
         PlaceWitness::Stands},
        {"an older header that states none", 71, 0x2A, 70, true, true, true, PlaceWitness::Stands},
        {"no FILE signature", 70, 0x30, 70, false, true, false, PlaceWitness::Refutes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the header fields are overwritten here: the stated number at 0x2C, the array offset
        // at 4 and, when asked, the signature at 0.
        auto bytes = RecordBuilder().flags(c.inUse ? 1 : 0).fileName(makeReference(5, 5), u"a.txt").build();
        put(bytes, 0x2C, c.stated, 4);
        put(bytes, 4, c.arrayOffset, 2);
        if (!c.signature) put(bytes, 0, 0x44414142, 4);
        EXPECT_EQ(isRecordAtItsPlace(bytes, c.place), c.atItsPlace);
        EXPECT_EQ(witnessOfPlace(bytes, c.place), c.witness);
        // A stated number exists only with the signature and a header long enough to hold it.
        EXPECT_EQ(statedRecordNumber(bytes).has_value(), c.signature && c.arrayOffset >= 0x30);
    }
}

// Each row overwrites one header field. A mismatched sector tail gives Torn, a missing signature
// gives NotRecord, and a field out of range gives Corrupt. For example, an array count of 2 is too
// few for a 1024-byte record's two strides.
TEST(NtfsRecord, DamagedRecordsAreNotUsed) {
    struct Case {
        const char* what;
        size_t offset;
        uint64_t value;
        size_t width;
        RecordState state;
    };
    const Case cases[] = {
        {"no signature", 0, 0x44414142, 4, RecordState::NotRecord},
        {"torn second sector", 1022, 0x0008, 2, RecordState::Torn},
        {"torn first sector", 510, 0, 2, RecordState::Torn},
        {"array count", 6, 2, 2, RecordState::Corrupt},
        {"array offset past the stride", 4, 0x1FE, 2, RecordState::Corrupt},
        {"array offset odd", 4, 0x31, 2, RecordState::Corrupt},
        {"bytes in use past the record", 24, 1025, 4, RecordState::Corrupt},
        {"first attribute inside the array", 20, 0x30, 2, RecordState::Corrupt},
        {"first attribute past the end", 20, 0x3F8, 2, RecordState::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = RecordBuilder().fileName(makeReference(5, 5), u"a.txt").build();
        put(bytes, c.offset, c.value, c.width);
        RecordHeader header;
        EXPECT_EQ(fixRecord(bytes, header), c.state);
    }
}

// Every attribute comes back in record order: standard information, file name, an unnamed
// non-resident $DATA, and one named "ads".
TEST(NtfsAttributes, WalkKeepsEveryAttributeInOrder) {
    auto bytes = RecordBuilder()
                     .resident(kAttrStandardInformation, std::vector<uint8_t>(72))
                     .fileName(makeReference(5, 5), u"x")
                     .nonResident(kAttrData, {0x11, 0x02, 0x30}, 5000, 8192)
                     .nonResident(kAttrData, {0x11, 0x01, 0x40}, 10, 4096, 0, 0, u"ads")
                     .build();
    RecordHeader header;
    ASSERT_EQ(fixRecord(bytes, header), RecordState::Good);
    std::vector<Attribute> attrs;
    ASSERT_TRUE(walkAttributes(bytes, header, attrs));
    ASSERT_EQ(attrs.size(), 4u);
    EXPECT_EQ(attrs[0].type, kAttrStandardInformation);
    EXPECT_EQ(attrs[1].type, kAttrFileName);
    EXPECT_TRUE(attrs[2].nonResident);
    EXPECT_EQ(attrs[2].dataSize, 5000u);
    EXPECT_TRUE(attrs[2].name.empty());
    EXPECT_EQ(attrs[3].name, u"ads");
    // decodeRuns takes the list, the first VCN and the volume's cluster count. Header byte 0x11
    // means a 1-byte length and a 1-byte offset, so {0x11, 0x01, 0x40} is one cluster at LCN 0x40.
    std::vector<DataRun> runs;
    ASSERT_TRUE(decodeRuns(attrs[3].runList, 0, 1000, runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].lcn, 0x40u);
}

// A broken second attribute stops the walk with false, but the attributes before it are kept.
TEST(NtfsAttributes, AttributesThatDoNotFitEndTheWalk) {
    struct Case {
        const char* what;
        size_t offset;  // from the second attribute's start
        uint64_t value;
        size_t width;
    };
    // The second attribute is a non-resident $DATA; the first (a $FILE_NAME) always survives.
    const Case cases[] = {
        {"length 0", 4, 0, 4},
        {"length past the record", 4, 0x10000, 4},
        {"length not a multiple of 8", 4, 0x4C, 4},
        {"name past the attribute", 9, 200, 1},
        {"run list offset past the attribute", 32, 0x400, 2},
        {"run list offset inside the header", 32, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = RecordBuilder().fileName(makeReference(5, 5), u"a").nonResident(kAttrData, {0x11, 1, 1}, 10, 4096).build();
        RecordHeader header;
        ASSERT_EQ(fixRecord(bytes, header), RecordState::Good);
        std::vector<Attribute> first;
        walkAttributes(bytes, header, first);
        // The second attribute's offset, taken from an undamaged walk, places each change inside
        // that attribute only.
        const size_t second = first.at(1).offset;
        put(bytes, second + c.offset, c.value, c.width);
        std::vector<Attribute> attrs;
        EXPECT_FALSE(walkAttributes(bytes, header, attrs));
        ASSERT_EQ(attrs.size(), 1u);
        EXPECT_EQ(attrs[0].type, kAttrFileName);
    }
}

// Offset 16 in a resident header is the value's length. A 4000-byte value cannot fit in a
// 1024-byte record, and as the only attribute it leaves the list empty.
TEST(NtfsAttributes, ResidentValuePastTheAttributeIsRefused) {
    auto bytes = RecordBuilder().resident(kAttrData, std::vector<uint8_t>(40)).build();
    RecordHeader header;
    ASSERT_EQ(fixRecord(bytes, header), RecordState::Good);
    put(bytes, header.firstAttributeOffset + 16, 4000, 4);
    std::vector<Attribute> attrs;
    EXPECT_FALSE(walkAttributes(bytes, header, attrs));
    EXPECT_TRUE(attrs.empty());
}

// The header byte's low nibble is the length field's width and its high nibble is the offset
// field's width. Offsets are signed deltas from the last LCN: 0xF0 is −16, so 0x40 − 0x10 = 0x30.
// A zero offset width marks a sparse run, which leaves the running LCN as it was.
TEST(NtfsRuns, DecodesLengthsOffsetsAndSparseRuns) {
    struct Case {
        const char* what;
        std::vector<uint8_t> list;
        std::vector<DataRun> runs;
    };
    const Case cases[] = {
        {"one run", {0x21, 0x18, 0x34, 0x56, 0x00}, {{0, 0x5634, 0x18, false}}},
        {"relative second run", {0x11, 0x30, 0x60, 0x21, 0x10, 0x00, 0x01, 0x00},
         {{0, 0x60, 0x30, false}, {0x30, 0x160, 0x10, false}}},
        {"negative delta", {0x11, 0x04, 0x40, 0x11, 0x02, 0xF0, 0x00}, {{0, 0x40, 4, false}, {4, 0x30, 2, false}}},
        {"sparse run keeps the running LCN", {0x11, 0x04, 0x40, 0x01, 0x10, 0x11, 0x02, 0x08, 0x00},
         {{0, 0x40, 4, false}, {4, 0, 0x10, true}, {0x14, 0x48, 2, false}}},
        {"64-bit LCN", {0x81, 0x01, 0, 0, 0, 0, 1, 0, 0, 0, 0x00}, {{0, 1ull << 32, 1, false}}},
        {"8-byte length", {0x08, 1, 0, 0, 0, 0, 0, 0, 0, 0x00}, {{0, 0, 1, true}}},
        {"list without a terminator", {0x11, 0x04, 0x40}, {{0, 0x40, 4, false}}},
        {"sparse run longer than the volume", {0x05, 0, 0, 0, 0, 0x10, 0x11, 1, 5, 0x00},
         {{0, 0, 1ull << 36, true}, {1ull << 36, 5, 1, false}}},
    };
    // A sparse run may be longer than the volume (2^36 clusters here), because it takes no
    // clusters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DataRun> runs;
        // A volume of 2^33 clusters lets the LCN of 2^32 lie inside it.
        ASSERT_TRUE(decodeRuns(c.list, 0, 1ull << 33, runs));
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].vcn, c.runs[i].vcn);
            EXPECT_EQ(runs[i].lcn, c.runs[i].lcn);
            EXPECT_EQ(runs[i].clusterCount, c.runs[i].clusterCount);
            EXPECT_EQ(runs[i].sparse, c.runs[i].sparse);
        }
    }
}

// Any bad run makes the call return false and keeps the runs decoded before it. In "LCN before the
// volume", 1 + (−2) = −1. In "run past the volume", LCN 0x03F8 = 1016 plus 16 clusters passes
// 1000.
TEST(NtfsRuns, DamagedListsKeepTheRunsBefore) {
    struct Case {
        const char* what;
        std::vector<uint8_t> list;
        size_t kept;
    };
    const Case cases[] = {
        {"length field of 0 bytes", {0x11, 1, 1, 0x10, 0x05}, 1},
        {"length field of 9 bytes", {0x11, 1, 1, 0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
        {"cut short", {0x11, 1, 1, 0x31, 1, 2}, 1},
        {"negative length", {0x11, 1, 1, 0x11, 0x80, 1}, 1},
        {"zero length", {0x11, 0, 1}, 0},
        {"LCN before the volume", {0x11, 1, 1, 0x11, 1, 0xFE}, 1},
        {"run past the volume", {0x21, 0x10, 0xF8, 0x03}, 0},
        {"LCN delta that overflows", {0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0x40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DataRun> runs;
        EXPECT_FALSE(decodeRuns(c.list, 0, 1000, runs));
        EXPECT_EQ(runs.size(), c.kept);
    }
}

// Runs from an extension record are numbered from the VCN it starts at (100 here), not from 0.
TEST(NtfsRuns, StartVcnOfAnExtensionRecord) {
    std::vector<DataRun> runs;
    ASSERT_TRUE(decodeRuns(std::vector<uint8_t>{0x11, 0x02, 0x20, 0x00}, 100, 1000, runs));
    EXPECT_EQ(runs.at(0).vcn, 100u);
}

// Two entries fill 72 bytes. Each has its type at 0, its length at 4, its name length and offset
// at 6 and 7, its lowest VCN at 8, its reference at 16, and a UTF-16 name. The second starts at 32
// and its name is at 32 + 26.
TEST(NtfsAttributeList, EntriesAndTheirDamage) {
    std::vector<uint8_t> list(32 + 40, 0);
    put(list, 0, kAttrFileName, 4);
    put(list, 4, 32, 2);
    put(list, 16, makeReference(40, 3), 8);
    put(list, 32, kAttrData, 4);
    put(list, 36, 40, 2);
    list[38] = 3;   // name of 3 characters
    list[39] = 26;
    put(list, 40, 7, 8);
    put(list, 48, makeReference(41, 3), 8);
    put(list, 32 + 26, 'a', 2);
    put(list, 32 + 28, 'd', 2);
    put(list, 32 + 30, 's', 2);
    std::vector<AttributeListEntry> entries;
    ASSERT_TRUE(parseAttributeList(list, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(recordOf(entries[0].reference), 40u);
    EXPECT_EQ(entries[1].lowestVcn, 7u);
    EXPECT_EQ(entries[1].name, u"ads");

    // Without this refusal the parser would read the same entry forever; the entry before it stays
    // in the output.
    put(list, 36, 0, 2);  // an entry of length 0 would never end
    entries.clear();
    EXPECT_FALSE(parseAttributeList(list, entries));
    EXPECT_EQ(entries.size(), 1u);
}

// A file-name value holds the parent reference at 0, the name's length in UTF-16 units at 64, the
// namespace at 65 and the name from 66. preferredName picks Win32 or POSIX over DOS, returns the
// DOS name when it is alone, and returns null for none.
TEST(NtfsFileName, NamesAndTheirNamespaces) {
    const auto value = [](const std::u16string& name, uint8_t nameSpace) {
        std::vector<uint8_t> v(66 + 2 * name.size(), 0);
        put(v, 0, makeReference(5, 5), 8);
        v[64] = static_cast<uint8_t>(name.size());
        v[65] = nameSpace;
        for (size_t i = 0; i < name.size(); ++i) put(v, 66 + 2 * i, name[i], 2);
        return v;
    };
    const auto dos = parseFileName(value(u"PHOTO~1.JPG", kNameDos));
    const auto win = parseFileName(value(u"Photograph of \u00e9t\u00e9 \U0001F600.jpg", kNameWin32));
    const auto posix = parseFileName(value(u"Case", kNamePosix));
    ASSERT_TRUE(dos && win && posix);
    EXPECT_EQ(recordOf(win->parentReference), 5u);
    EXPECT_EQ(preferredName({*dos, *win})->name, win->name);
    EXPECT_EQ(preferredName({*dos, *posix})->name, u"Case");
    EXPECT_EQ(preferredName({*dos})->name, u"PHOTO~1.JPG");
    EXPECT_EQ(preferredName({}), nullptr);

    // Nine units need 66 + 18 = 84 bytes, but the value holds 72. Sixty-five bytes cannot even
    // hold the fixed part.
    auto cut = value(u"abc", kNameWin32);
    cut[64] = 9;  // more characters than the value holds
    EXPECT_FALSE(parseFileName(cut));
    EXPECT_FALSE(parseFileName(std::vector<uint8_t>(65)));
}

// FILETIME counts 100 ns ticks since 1601: 127805472000000000 / 10^7 = 12780547200 s, minus
// 11644473600 s, gives 1136073600. Times before 1970 answer 0.
TEST(NtfsFileName, FileTimes) {
    EXPECT_EQ(fileTimeToUnix(0), 0);
    EXPECT_EQ(fileTimeToUnix(127805472000000000ull), 1136073600);
    EXPECT_EQ(fileTimeToUnix(1), 0);
}

// Paths are rooted at the label "E". add returns the path known at that point, and folderOf
// resolves later with everything added since.
class FolderPathsTest : public testing::Test {
protected:
    FolderPaths paths{"E"};
    // Files the folder and answers its path as the walk knows it when it meets the folder.
    std::string folder(uint64_t record, uint16_t sequence, bool inUse, uint64_t parent, uint16_t parentSequence,
                       const std::string& name) {
        return paths.add({record, sequence, inUse, makeReference(parent, parentSequence), name});
    }
};

// A folder whose parent is not yet known is placed under the root for now. Its full path comes
// back through folderOf once the parent is added.
TEST_F(FolderPathsTest, PathsAsTheWalkMeetsThem) {
    EXPECT_EQ(folder(5, 5, true, 5, 5, "."), "E\\.");                  // the root's own record
    EXPECT_EQ(folder(70, 1, true, 64, 1, "2006"), "E\\2006");          // its folder not met yet
    EXPECT_EQ(folder(64, 1, true, 5, 5, "Photos"), "E\\Photos");
    EXPECT_EQ(folder(71, 1, true, 64, 1, "2007"), "E\\Photos\\2007");
    EXPECT_EQ(folder(72, 4, false, 71, 1, "Raw"), "E\\Photos\\2007\\Raw");  // deleted, in a folder met
    // The child names record 72 with sequence 3, one less than the deleted folder's 4, and still
    // finds it.
    EXPECT_EQ(folder(73, 1, true, 72, 3, "Old"), "E\\Photos\\2007\\Raw\\Old");  // named before its deletion
    // Record 64 holds sequence 1, so a reference with sequence 9 does not match and the path falls
    // back to the root.
    EXPECT_EQ(folder(74, 1, true, 64, 9, "Stale"), "E\\Stale");          // a reference to a reused record
    // Placed under the root while the walk goes on, every folder ends in its whole path.
    EXPECT_EQ(paths.folderOf(makeReference(70, 1)), "E\\Photos\\2006");
    EXPECT_EQ(paths.folderOf(makeReference(73, 1)), "E\\Photos\\2007\\Raw\\Old");
    // A path no file system holds starts again at the root.
    std::string parentPath = "E";
    // A chain of 200-byte names. Each time parent + "\\" + name would pass kMaxPathBytes, the path
    // starts again at "E\\".
    for (uint64_t r = 100; r < 100 + 40; ++r) {
        const std::string name(200, static_cast<char>('a' + r % 26));
        const std::string path = folder(r, 1, true, r == 100 ? 5 : r - 1, r == 100 ? 5 : 1, name);
        const std::string expected = parentPath + "\\" + name;
        EXPECT_EQ(path, expected.size() > FolderPaths::kMaxPathBytes ? "E\\" + name : expected);
        parentPath = path;
    }
}

// The order in which folders are added does not matter: folderOf rebuilds the chain after all of
// them are in.
TEST_F(FolderPathsTest, PathsFromAnyOrder) {
    // The child comes before its folder in the MFT.
    folder(70, 1, true, 64, 1, "2006");
    folder(64, 1, true, 5, 5, "Photos");
    EXPECT_EQ(paths.folderOf(makeReference(5, 5)), "E");
    EXPECT_EQ(paths.folderOf(makeReference(64, 1)), "E\\Photos");
    EXPECT_EQ(paths.folderOf(makeReference(70, 1)), "E\\Photos\\2006");
}

// A deleted folder also answers to its sequence minus one. A reference that matches nothing
// becomes Folder plus the record number in hex: 66 = 0x42 and 999 = 0x3e7.
TEST_F(FolderPathsTest, DeletedFoldersAndSequenceNumbers) {
    folder(64, 3, false, 5, 5, "Gone");          // deleted: its sequence counted on from 2
    folder(65, 7, true, 64, 2, "Inner");
    folder(66, 9, true, 5, 5, "Reused");         // the record now holds another folder
    EXPECT_EQ(paths.folderOf(makeReference(65, 7)), "E\\Gone\\Inner");
    EXPECT_EQ(paths.folderOf(makeReference(64, 3)), "E\\Gone");
    EXPECT_EQ(paths.folderOf(makeReference(66, 8)), "E\\Folder42");
    EXPECT_EQ(paths.folderOf(makeReference(66, 9)), "E\\Reused");
    EXPECT_EQ(paths.folderOf(makeReference(999, 1)), "E\\Folder3e7");
}

TEST_F(FolderPathsTest, LoopsAreCut) {
    folder(80, 1, true, 81, 1, "a");
    folder(81, 1, true, 82, 1, "b");
    folder(82, 1, true, 80, 1, "c");
    folder(83, 1, true, 83, 1, "self");
    const std::string a = paths.folderOf(makeReference(80, 1));
    EXPECT_NE(a.find("E\\Folder"), std::string::npos);
    EXPECT_EQ(paths.folderOf(makeReference(83, 1)), "E\\Folder53\\self");
    EXPECT_EQ(paths.folderOf(makeReference(81, 1)).substr(0, 8), "E\\Folder");
}

// A 3000-deep chain must give a bounded path that still starts at the root, however many restarts
// it takes.
TEST_F(FolderPathsTest, DeepChainsEndWithinBounds) {
    for (uint64_t r = 100; r < 100 + 3000; ++r) folder(r, 1, true, r == 100 ? 5 : r - 1, r == 100 ? 5 : 1, "deep folder name");
    const std::string path = paths.folderOf(makeReference(3099, 1));
    EXPECT_LE(path.size(), FolderPaths::kMaxPathBytes + 300);
    EXPECT_EQ(path.substr(0, 2), "E\\");
}

}  // namespace
}  // namespace kv::ntfs
