// The quick scan for FILE records: which records it keeps and where it places them, every record position
// of every cluster (also a record that runs into the next chunk), unreadable chunks, a medium cut short, a
// vanished one, and the files of a volume lost to a quick format saved byte for byte.
#include "ntfs/ntfs_quick.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "kelvane/codes.h"
#include "plugin/ntfs/ntfs_builder.h"
#include "plugin/ntfs/ntfs_image.h"

namespace kv::ntfs {
namespace {

using test::RecordBuilder;

// A run list of one run: `clusters` clusters at `lcn` (both below 256).
std::vector<uint8_t> oneRun(uint8_t clusters, uint8_t lcn) { return {0x11, clusters, lcn}; }

// A volume in memory: a boot sector and whatever a test writes; reads fail in `bad` or past `gone`.
struct MemoryVolume {
    explicit MemoryVolume(uint64_t bytes, uint8_t sectorsPerCluster = 8) : image(bytes, 0) {
        const auto boot = test::bootSector(512, sectorsPerCluster, bytes / 512, 4);
        std::memcpy(image.data(), boot.data(), boot.size());
    }
    void write(uint64_t offset, const std::vector<uint8_t>& bytes) {
        std::memcpy(image.data() + offset, bytes.data(), bytes.size());
    }
    std::unique_ptr<NtfsVolume> open() {
        auto volume = std::make_unique<NtfsVolume>([this](uint64_t offset, std::span<uint8_t> out) {
            ++reads;
            if (offset >= gone) return int{kDeviceGone};
            for (const auto& [from, to] : bad)
                if (offset < to && offset + out.size() > from) return int{kErrorCrc};
            if (offset > image.size() || out.size() > image.size() - offset) return int{kErrorCrc};
            std::memcpy(out.data(), image.data() + offset, out.size());
            return 0;
        });
        EXPECT_EQ(volume->ReadBoot(), 0);
        return volume;
    }
    std::vector<uint8_t> image;
    std::vector<std::pair<uint64_t, uint64_t>> bad;  // byte ranges that cannot be read
    uint64_t gone = UINT64_MAX;                      // reads from here on find the medium gone
    int reads = 0;
};

std::vector<uint8_t> fileRecord(const std::u16string& name, uint64_t parent, uint8_t lcn, uint64_t size = 5000) {
    return RecordBuilder().fileName(makeReference(parent, 1), name).nonResident(kAttrData, oneRun(2, lcn), size, 8192).build();
}

std::map<std::string, QuickFile> byName(const QuickOutcome& outcome) {
    std::map<std::string, QuickFile> files;
    for (const QuickFile& f : outcome.files) EXPECT_TRUE(files.emplace(f.nameUtf8, f).second) << "twice: " << f.nameUtf8;
    return files;
}

TEST(QuickRecord, KeepsFilesThatPlaceTheirDataAndNothingElse) {
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool kept;
    };
    std::vector<uint8_t> torn = fileRecord(u"torn.bin", 5, 40);
    torn[1022] ^= 0xFF;
    const Case cases[] = {
        {"a deleted file", RecordBuilder().flags(0).fileName(makeReference(5, 5), u"a.bin")
                               .nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build(), true},
        {"a file in use", fileRecord(u"b.bin", 5, 40), true},
        {"resident data", RecordBuilder().fileName(makeReference(5, 5), u"r.txt").resident(kAttrData, {1, 2, 3}).build(), true},
        {"a folder", RecordBuilder().flags(3).fileName(makeReference(5, 5), u"dir")
                         .nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build(), false},
        {"an extension record", RecordBuilder().base(makeReference(70, 1))
                                    .nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build(), false},
        {"no $DATA", RecordBuilder().fileName(makeReference(5, 5), u"empty").build(), false},
        {"size 0", RecordBuilder().fileName(makeReference(5, 5), u"zero").resident(kAttrData, {}).build(), false},
        {"only a named stream", RecordBuilder().fileName(makeReference(5, 5), u"ads")
                                    .nonResident(kAttrData, oneRun(2, 40), 5000, 8192, 0, 0, u"s").build(), false},
        {"a run past the volume", RecordBuilder().fileName(makeReference(5, 5), u"far")
                                      .nonResident(kAttrData, {0x31, 2, 0, 0, 0x10}, 5000, 8192).build(), false},
        {"torn", torn, false},
        {"$MFT", fileRecord(u"$MFT", 5, 40), false},
        {"$mft is a user's name", fileRecord(u"$mft", 5, 40), true},
    };
    const auto boot = *parseBootSector(test::bootSector());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = c.record;
        QuickFile file;
        EXPECT_EQ(readQuickRecord(record, boot, file), c.kept);
    }
}

TEST(QuickRecord, IsReadAtTheSizeItStatesWhateverTheBootSectorSays) {
    struct Case {
        const char* what;
        uint32_t recordBytes;  // what the record states and is built as
        uint8_t bootByte;      // the boot sector's record size
        size_t given;          // bytes handed over from the record's start
        bool kept;
    };
    const Case cases[] = {
        {"as the boot sector says", 1024, 0xF6, 1024, true},
        {"followed by other bytes", 1024, 0xF6, 4096, true},
        {"the boot sector says 512", 1024, 0xF7, 1024, true},
        {"the boot sector says two clusters", 1024, 0x02, 8192, true},
        {"a record of 4096 bytes, the boot sector says 1024", 4096, 0xF6, 4096, true},
        {"fewer bytes than it states", 1024, 0xF7, 512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto boot = *parseBootSector(test::bootSector(512, 8, 65536, 4, c.bootByte));
        std::vector<uint8_t> bytes = RecordBuilder(c.recordBytes).fileName(makeReference(5, 5), u"f.bin")
                                         .nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build();
        bytes.resize(c.given, 0xEE);
        QuickFile file;
        EXPECT_EQ(readQuickRecord(bytes, boot, file), c.kept);
        if (c.kept) {
            EXPECT_EQ(file.nameUtf8, "f.bin");
        }
    }
    // A header whose allocated size and update-sequence array disagree states no size: it is no record.
    const auto boot = *parseBootSector(test::bootSector());
    std::vector<uint8_t> disagreeing = fileRecord(u"d.bin", 5, 40);
    test::put(disagreeing, 28, 2048, 4);
    disagreeing.resize(2048);
    QuickFile file;
    EXPECT_FALSE(readQuickRecord(disagreeing, boot, file));
}

TEST(QuickRecord, ReadsNamesParentsSizesAndRunsThroughTheParser) {
    const auto boot = *parseBootSector(test::bootSector());
    // A long name after its DOS name, a parent record of 0x2a, a size past 4 GiB in two runs around a hole
    // of 1,048,574 clusters.
    std::vector<uint8_t> record = RecordBuilder()
                                      .fileName(makeReference(0x2a, 3), u"PHOTO~1.JPG", kNameDos)
                                      .fileName(makeReference(0x2a, 3), u"\u00e9t\u00e9 photo.jpg", kNameWin32)
                                      .nonResident(kAttrData, {0x11, 2, 40, 0x03, 0xFE, 0xFF, 0x0F, 0x11, 1, 2},
                                                   (4ull << 30) + 1, (4ull << 30) + 4096)
                                      .build();
    QuickFile file;
    ASSERT_TRUE(readQuickRecord(record, boot, file));
    EXPECT_EQ(file.name, u"\u00e9t\u00e9 photo.jpg");
    EXPECT_EQ(file.nameUtf8, "\xc3\xa9t\xc3\xa9 photo.jpg");
    EXPECT_EQ(file.parentRecord, 0x2au);
    EXPECT_EQ(quickFolderName(file.parentRecord), "Folder2a");
    EXPECT_EQ(file.data.dataSize, (4ull << 30) + 1);
    EXPECT_EQ(file.firstLcn, 40u);
    ASSERT_EQ(file.data.runs.size(), 3u);
    EXPECT_TRUE(file.data.runs[1].sparse);
    EXPECT_EQ(file.data.runs[2].lcn, 42u);
    EXPECT_FALSE(file.plainRun);

    std::vector<uint8_t> plain = fileRecord(u"p.bin", 5, 40);
    ASSERT_TRUE(readQuickRecord(plain, boot, file));
    EXPECT_TRUE(file.plainRun);
    EXPECT_EQ(quickFolderName(file.parentRecord), "Folder1");
    std::vector<uint8_t> packed = RecordBuilder().fileName(makeReference(5, 5), u"c.bin")
                                      .nonResident(kAttrData, oneRun(2, 40), 5000, 8192, 0x0001).build();
    ASSERT_TRUE(readQuickRecord(packed, boot, file));
    EXPECT_TRUE(file.data.compressed);
    EXPECT_FALSE(file.plainRun);
    // A record whose name lay elsewhere is named by its number.
    std::vector<uint8_t> nameless = RecordBuilder().nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build();
    test::put(nameless, 0x2C, 0x1234, 4);  // the header's own number, which no fix-up covers
    ASSERT_TRUE(readQuickRecord(nameless, boot, file));
    EXPECT_EQ(file.nameUtf8, "Record1234");
    EXPECT_EQ(quickFolderName(file.parentRecord), "Folder1");
}

TEST(QuickScan, TestsEveryRecordPositionOfEveryCluster) {
    MemoryVolume v(8u << 20);
    // A cluster of four records whose first slot is empty; one whose first slot holds a folder.
    v.write(100 * 4096 + 1024, fileRecord(u"slot1", 5, 40));
    v.write(100 * 4096 + 3072, fileRecord(u"slot3", 5, 40));
    v.write(101 * 4096, RecordBuilder().flags(3).fileName(makeReference(5, 5), u"dir").build());
    v.write(101 * 4096 + 2048, fileRecord(u"slot2", 0x2a, 40));
    // In the second chunk, and in the volume's last cluster.
    v.write((4u << 20) + 4096, fileRecord(u"second", 5, 40));
    v.write((8u << 20) - 4096, fileRecord(u"last", 5, 40));
    auto volume = v.open();
    std::vector<uint64_t> steps;
    std::vector<uint64_t> counts;
    QuickHooks hooks;
    hooks.progress = [&](uint64_t clusters) { steps.push_back(clusters); };
    hooks.fileCount = [&](uint64_t files) { counts.push_back(files); };
    const QuickOutcome outcome = quickScanVolume(*volume, std::nullopt, hooks);
    EXPECT_EQ(outcome.result, 0);
    const auto files = byName(outcome);
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files.at("slot1").recordOffset, 100u * 4096 + 1024);
    EXPECT_EQ(files.at("slot2").parentRecord, 0x2au);
    EXPECT_EQ(files.at("last").recordOffset, (8u << 20) - 4096);
    // One step per chunk of 4 MiB, in clusters; one count per file.
    EXPECT_EQ(steps, (std::vector<uint64_t>{1024, 2048}));
    EXPECT_EQ(counts, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
}

TEST(QuickScan, FindsRecordsOfTheirOwnSizeWhereverTheyBegin) {
    // The boot sector says 512-byte records; the volume's are of 1024 and 4096, one across two chunks.
    MemoryVolume v(9u << 20);
    v.image[64] = 0xF7;
    v.write(100 * 4096 + 512, fileRecord(u"odd", 5, 40));
    v.write(101 * 4096, RecordBuilder(4096).fileName(makeReference(5, 5), u"big")
                            .nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build());
    v.write((4u << 20) - 2048, RecordBuilder(4096).fileName(makeReference(5, 5), u"across")
                                   .nonResident(kAttrData, oneRun(2, 40), 5000, 8192).build());
    auto volume = v.open();
    const QuickOutcome outcome = quickScanVolume(*volume, std::nullopt, {});
    EXPECT_EQ(outcome.result, 0);
    const auto files = byName(outcome);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("odd").recordOffset, 100u * 4096 + 512);
    EXPECT_EQ(files.at("big").recordOffset, 101u * 4096);
    EXPECT_EQ(files.at("across").recordOffset, (4u << 20) - 2048);
}

TEST(QuickScan, ARecordIsReadAgainAtItsOwnSize) {
    // The boot sector says 512-byte records: a save reads the record of 1024 bytes it lists.
    MemoryVolume v(1u << 20);
    v.image[64] = 0xF7;
    v.write(100 * 4096, fileRecord(u"found.bin", 5, 40));
    const std::vector<uint8_t> cut = fileRecord(u"cut.bin", 5, 40);
    v.write((1u << 20) - 512, std::vector<uint8_t>(cut.begin(), cut.begin() + 512));
    v.bad.push_back({50 * 4096, 50 * 4096 + 512});
    auto volume = v.open();
    struct Case {
        const char* what;
        uint64_t offset;
        int result;
        bool kept;
    };
    const Case cases[] = {
        {"a record of its own size", 100 * 4096, 0, true},
        {"half a record at the volume's end", (1u << 20) - 512, 0, false},
        {"no record", 101 * 4096, 0, false},
        {"past the volume", 1u << 20, 0, false},
        {"an unreadable sector", 50 * 4096, kErrorCrc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuickFile file;
        bool kept = true;
        EXPECT_EQ(readQuickRecordAt(*volume, c.offset, file, kept), c.result);
        EXPECT_EQ(kept, c.kept);
        if (c.kept) {
            EXPECT_EQ(file.nameUtf8, "found.bin");
            EXPECT_EQ(file.data.dataSize, 5000u);
        }
    }
}

TEST(QuickScan, ARecordThatRunsIntoTheNextChunkIsFoundOnce) {
    // 512-byte clusters hold half a record: records begin at any cluster start, also the last of a chunk.
    MemoryVolume v(9u << 20, 1);
    v.write((4u << 20) - 512, fileRecord(u"across", 5, 40));
    v.write((4u << 20) + 512, fileRecord(u"after", 5, 40));
    v.write((9u << 20) - 512, std::vector<uint8_t>{'F', 'I', 'L', 'E'});  // half a record at the very end
    auto volume = v.open();
    const QuickOutcome outcome = quickScanVolume(*volume, std::nullopt, {});
    EXPECT_EQ(outcome.result, 0);
    const auto files = byName(outcome);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("across").recordOffset, (4u << 20) - 512);
    EXPECT_EQ(files.at("after").recordOffset, (4u << 20) + 512);
}

TEST(QuickScan, AnUnreadableChunkCostsOnlyItsUnreadableClusters) {
    MemoryVolume v(8u << 20);
    v.write(200 * 4096, fileRecord(u"bad", 5, 40));
    v.write(201 * 4096, fileRecord(u"sameChunk", 5, 40));
    v.write((4u << 20) + 4096, fileRecord(u"nextChunk", 5, 40));
    v.bad.push_back({200 * 4096 + 512, 200 * 4096 + 1024});
    auto volume = v.open();
    const QuickOutcome outcome = quickScanVolume(*volume, std::nullopt, {});
    EXPECT_EQ(outcome.result, kReadError);
    EXPECT_EQ(outcome.unreadableClusters, 1u);
    const auto files = byName(outcome);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.count("sameChunk"), 1u);
    EXPECT_EQ(files.count("nextChunk"), 1u);
}

TEST(QuickScan, EndsAtTheMediumsEndAndWhenTheMediumGoes) {
    MemoryVolume v(8u << 20);
    v.write(100 * 4096, fileRecord(u"before", 5, 40));
    v.write((6u << 20), fileRecord(u"after", 5, 40));
    {
        auto volume = v.open();
        // A medium of 5 MiB under a volume of 8: nothing past it is asked for, and the scan says so.
        const QuickOutcome outcome = quickScanVolume(*volume, 5u << 20, {});
        EXPECT_EQ(outcome.result, kReadError);
        EXPECT_EQ(byName(outcome).count("before"), 1u);
        EXPECT_EQ(outcome.unreadableClusters, 0u);
    }
    v.gone = 4u << 20;
    auto volume = v.open();
    const QuickOutcome outcome = quickScanVolume(*volume, std::nullopt, {});
    EXPECT_EQ(outcome.result, kDeviceGone);
}

TEST(QuickScan, AStopEndsTheSearchWithWhatItFound) {
    MemoryVolume v(8u << 20);
    v.write(100 * 4096, fileRecord(u"first", 5, 40));
    v.write((4u << 20) + 4096, fileRecord(u"second", 5, 40));
    auto volume = v.open();
    int asks = 0;
    QuickHooks hooks;
    hooks.shouldStop = [&] { return ++asks > 1; };
    const QuickOutcome outcome = quickScanVolume(*volume, std::nullopt, hooks);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(byName(outcome).size(), 1u);
}

// A volume lost to a quick format: the old records are found with their names and copied byte for byte.
class QuickFormatted : public testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(QuickFormatted, FindsTheOldRecordsAndCopiesTheirData) {
    const auto [sectorBytes, clusterBytes] = GetParam();
    kv::test::TempDir dir;
    const auto corpus = kv::test::makeQuickFormatted(dir, "q", sectorBytes, clusterBytes);
    ASSERT_TRUE(corpus) << "mkntfs or the fixture tool failed";
    const int fd = ::open(corpus->image.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    NtfsVolume volume([fd](uint64_t offset, std::span<uint8_t> out) {
        const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
        return n == static_cast<ssize_t>(out.size()) ? 0 : int{kErrorCrc};
    });
    ASSERT_EQ(volume.ReadBoot(), 0);
    const QuickOutcome outcome = quickScanVolume(volume, std::nullopt, {});
    EXPECT_EQ(outcome.result, 0);
    const auto files = byName(outcome);
    for (const kv::test::ExpectedFile& e : corpus->saved) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(files.count(e.name), 1u);
        const QuickFile& f = files.at(e.name);
        EXPECT_EQ(quickFolderName(f.parentRecord), e.folder);
        EXPECT_EQ(f.data.dataSize, e.size);
        std::vector<uint8_t> copy;
        ASSERT_EQ(CopyFileData(volume, f.data, f.data.dataSize, [&](std::span<const uint8_t> bytes, uint64_t hole) {
            copy.insert(copy.end(), bytes.begin(), bytes.end());
            copy.resize(copy.size() + hole, 0);
            return 0;
        }), 0);
        std::vector<uint8_t> expected(e.leadingZeros, 0);
        const auto content = kv::test::readFile(e.content);
        expected.insert(expected.end(), content.begin(), content.end());
        EXPECT_TRUE(copy == expected);
    }
    EXPECT_FALSE(files.at(corpus->fragmentedName).plainRun);
    EXPECT_GT(files.at(corpus->fragmentedName).data.runs.size(), 1u);
    EXPECT_TRUE(files.at("plain.bin").plainRun);
    EXPECT_EQ(files.count("$MFT"), 0u);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Geometries, QuickFormatted,
                         testing::Values(std::pair{512u, 4096u}, std::pair{4096u, 4096u}, std::pair{512u, 512u}));

}  // namespace
}  // namespace kv::ntfs
