// kvbench end to end on volumes whose records lie about a file's size: NTFS and FAT volumes made with
// mkntfs, libntfs-3g, mkfs.fat and mtools, the sizes or the runs of one record changed. The scans list, and the saves
// write, only the bytes the record's own clusters hold, and a file of which nothing is left is not listed. An
// NTFS MFT whose own record lies about its runs or sizes is listed from the records where the boot sector puts
// it, or the deleted-file scan says the volume could not be read; never that it completed with nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "kelvane/codes.h"
#include "ntfs/ntfs_format.h"
#include "plugin/ntfs/ntfs_image.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kVolumeBytes = 16u << 20;
constexpr size_t kWrittenBytes = 6000;

// The "found N saved N failed N bytes B" line of one kvbench run, its exit status and what it said after.
struct Listing {
    uint64_t found = 0, saved = 0, failed = 0, bytes = 0;
    int status = -1;
    std::string said;
};

std::optional<Listing> runKvbench(const std::string& mode, const std::string& image, const std::string& out,
                                  const test::TempDir& dir) {
    const std::string output = dir.file(mode + ".txt");
    unsetenv("KELVANE_DRIVES");
    Listing l;
    l.status = test::runToolTo({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" \"$3\" 2>&1", KV_KVBENCH, mode, image, out},
                               output);
    std::ifstream in(output);
    std::string word;
    if (!(in >> word >> l.found >> word >> l.saved >> word >> l.failed >> word >> l.bytes)) return std::nullopt;
    std::stringstream rest;
    rest << in.rdbuf();
    l.said = rest.str();
    return l;
}

// The one file saved below `out`, or an empty path.
fs::path onlySavedFile(const std::string& out) {
    std::vector<fs::path> files;
    if (fs::exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) files.push_back(e.path());
    return files.size() == 1 ? files[0] : fs::path();
}

// Where the first unnamed $DATA attribute of the NTFS record at `at` lies on the image.
uint64_t dataAttributeAt(const std::string& image, uint64_t at, uint32_t recordBytes) {
    const std::vector<uint8_t> bytes = test::readImage(image, at, recordBytes);
    for (size_t a = ntfs::le16(bytes, 20); a + 16 <= bytes.size();) {
        const uint32_t type = ntfs::le32(bytes, a);
        const uint32_t length = ntfs::le32(bytes, a + 4);
        if (type == ntfs::kAttrEnd || length == 0) break;
        if (type == ntfs::kAttrData && bytes[a + 9] == 0) return at + a;
        a += length;
    }
    return 0;
}

// Where the first unnamed $DATA attribute of an NTFS record lies on the image (the volume's MFT is one run).
uint64_t dataAttributeOffset(const std::string& image, uint64_t record) {
    const auto boot = ntfs::parseBootSector(test::readImage(image, 0, 512));
    if (!boot) return 0;
    return dataAttributeAt(image, boot->mftLcn * boot->clusterBytes + record * boot->recordBytes, boot->recordBytes);
}

// Where the run list of the non-resident attribute at `attribute` lies on the image.
uint64_t runListOffset(const std::string& image, uint64_t attribute) {
    return attribute + ntfs::le16(test::readImage(image, attribute + 32, 2), 0);
}

void patchLe64(const std::string& image, uint64_t offset, uint64_t value) {
    std::vector<uint8_t> bytes(8);
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    test::patchImage(image, offset, bytes);
}

struct Volume {
    std::string image;
    std::vector<uint8_t> written;  // what the file held when it was written
    std::vector<uint8_t> held;     // NTFS: the bytes of the file's two clusters as they lie on the volume
};

// Offsets in a non-resident attribute of the sizes it states.
constexpr uint64_t kAllocatedSize = 40, kDataSize = 48, kInitializedSize = 56;

// A 16 MiB NTFS volume with one deleted file of 6000 bytes in two clusters of 4 KiB, whose $DATA
// attribute `lie` changes (its offset on the image given).
std::optional<Volume> ntfsVolume(const test::TempDir& dir, const std::function<void(const std::string&, uint64_t)>& lie) {
    Volume v{dir.file("ntfs.img"), test::patternBytes(kWrittenBytes, 40), {}};
    const std::string host = dir.file("host.bin");
    test::writeFile(host, v.written);
    if (!test::makeNtfs(v.image, kVolumeBytes) ||
        test::ntfsTool(v.image, {"put", "/lying.bin", host, "delete", "/lying.bin"}) != 0)
        return std::nullopt;
    const auto record = test::findRecord(v.image, u"lying.bin");
    const uint64_t data = record ? dataAttributeOffset(v.image, *record) : 0;
    // The fields changed lie before the record's first sector ends, where no fix-up covers them.
    if (data == 0 || data % 512 + 72 > 510) return std::nullopt;
    // The file's one run: two clusters from a 16-bit LCN (0x21 0x02 LCN low, LCN high).
    const std::vector<uint8_t> run = test::readImage(v.image, runListOffset(v.image, data), 4);
    if (run[0] != 0x21 || run[1] != 0x02) return std::nullopt;
    v.held = test::readImage(v.image, uint64_t{ntfs::le16(run, 2)} * 4096, 8192);
    lie(v.image, data);
    return v;
}

// The NTFS volume with the sizes at `offsets` of the file's $DATA attribute set to `value`.
std::function<std::optional<Volume>(const test::TempDir&)> lyingSizes(std::vector<uint64_t> offsets, uint64_t value) {
    return [offsets, value](const test::TempDir& dir) {
        return ntfsVolume(dir, [&](const std::string& image, uint64_t data) {
            for (const uint64_t offset : offsets) patchLe64(image, data + offset, value);
        });
    };
}

// A 16 MiB FAT16 volume of 2 KiB clusters with a deleted file at the root and a live one in a folder,
// both of 6000 bytes, whose sizes are made 2 GiB - 1.
std::optional<Volume> fatVolume(const test::TempDir& dir) {
    Volume v{dir.file("fat.img"), test::patternBytes(kWrittenBytes, 41), {}};
    auto image = test::FatImage::make(v.image, 16, kVolumeBytes >> 10, 4);
    const std::string content(v.written.begin(), v.written.end());
    if (!image || !image->mkdir("::/DIR") || !image->put("::/LYING.BIN", content) ||
        !image->put("::/DIR/INNER.BIN", content) || !image->del("::/LYING.BIN"))
        return std::nullopt;
    const test::ImageLayout l = image->layout();
    const uint64_t root = (uint64_t{l.reservedSectors} + uint64_t{l.numFats} * l.fatSizeSectors) * l.bytesPerSector;
    const std::vector<uint8_t> rootBytes = image->read(root, size_t{l.rootEntryCount} * 32);
    std::optional<uint64_t> lying, folder;
    for (size_t at = 0; at + 32 <= rootBytes.size(); at += 32) {
        const std::string name(rootBytes.begin() + static_cast<ptrdiff_t>(at), rootBytes.begin() + static_cast<ptrdiff_t>(at) + 11);
        if (name == "\xE5YING   BIN") lying = root + at;
        if (name == "DIR        ") folder = root + at;
    }
    if (!lying || !folder) return std::nullopt;
    const auto inner = image->findEntry(image->entryCluster(*folder), "INNER   BIN");
    if (!inner) return std::nullopt;
    image->writeLe32(*lying + 28, 0x7FFFFFFF);
    image->writeLe32(*inner + 28, 0x7FFFFFFF);
    return v;
}

// Each scan lists the file once, at what its clusters hold, and saves it whole: the bytes written first, and
// on NTFS the bytes of its clusters, byte for byte.
struct Row {
    const char* what;
    std::function<std::optional<Volume>(const test::TempDir&)> make;
    const char* mode;
    uint64_t listedBytes;  // 0: listed at what the clusters from its start to the volume's end hold
    bool listed = true;
};

TEST(KvbenchLyingSizes, AFileIsListedAndSavedAtWhatItsClustersHold) {
    // 176,093,667,328 bytes claimed for two clusters: the fifth byte of the data size changed, and in the
    // second case that of the allocated size (8192 bytes) too, so the two sizes agree on their lie.
    const auto dataSizeAboveAllocated = lyingSizes({kDataSize}, 0x2900001770);
    const auto dataAndAllocatedSize = [](const test::TempDir& dir) {
        return ntfsVolume(dir, [](const std::string& image, uint64_t data) {
            patchLe64(image, data + kAllocatedSize, 0x2900002000);
            patchLe64(image, data + kDataSize, 0x2900001770);
        });
    };
    // An initialized size past the data size: the file is its 6000 bytes, no more.
    const auto initializedSizeAboveData = lyingSizes({kInitializedSize}, 0x2900001770);
    // Every size at the top of 64 bits, where a size rounded up to whole clusters wraps.
    const auto sizesNear64Bits = lyingSizes({kAllocatedSize, kDataSize, kInitializedSize}, UINT64_MAX - 1);
    const auto secondRunPastTheVolume = [](const test::TempDir& dir) {
        // The two clusters become one at the file's place and one 8192 clusters further, past the volume.
        return ntfsVolume(dir, [](const std::string& image, uint64_t data) {
            const uint64_t runs = runListOffset(image, data);
            const std::vector<uint8_t> first = test::readImage(image, runs, 4);  // 0x21 0x02 LCN low, LCN high
            test::patchImage(image, runs, {0x21, 0x01, first[2], first[3], 0x21, 0x01, 0x00, 0x20});
        });
    };
    const auto onlyRunPastTheVolume = [](const test::TempDir& dir) {
        return ntfsVolume(dir, [](const std::string& image, uint64_t data) {
            const uint64_t runs = runListOffset(image, data);
            test::patchImage(image, runs, {0x21, 0x02, 0x00, 0x20});
        });
    };
    const Row rows[] = {
        {"NTFS data size above the allocated size, scan", dataSizeAboveAllocated, "scan", 8192},
        {"NTFS data size above the allocated size, quick scan", dataSizeAboveAllocated, "quick", 8192},
        {"NTFS data and allocated size both lie, scan", dataAndAllocatedSize, "scan", 8192},
        {"NTFS data and allocated size both lie, quick scan", dataAndAllocatedSize, "quick", 8192},
        {"NTFS initialized size above the data size, scan", initializedSizeAboveData, "scan", kWrittenBytes},
        {"NTFS initialized size above the data size, quick scan", initializedSizeAboveData, "quick", kWrittenBytes},
        {"NTFS sizes near 2^64, scan", sizesNear64Bits, "scan", 8192},
        {"NTFS sizes near 2^64, quick scan", sizesNear64Bits, "quick", 8192},
        {"NTFS second run past the volume, scan", secondRunPastTheVolume, "scan", 4096},
        {"NTFS second run past the volume, quick scan", secondRunPastTheVolume, "quick", 4096},
        {"NTFS its only run past the volume, scan", onlyRunPastTheVolume, "scan", 0, false},
        {"NTFS its only run past the volume, quick scan", onlyRunPastTheVolume, "quick", 0, false},
        // The deleted file's save reads on from its start over every free cluster to the volume's end.
        {"FAT16 deleted file's size past the volume, scan", fatVolume, "scan", 0},
        // The live file in its folder is what its chain of three clusters holds.
        {"FAT16 live file's size past the volume, quick scan", fatVolume, "quick", 3 * 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::TempDir dir;
        const auto volume = row.make(dir);
        ASSERT_TRUE(volume) << "the volume could not be made";
        const std::string out = dir.file("out");
        const auto listing = runKvbench(row.mode, volume->image, out, dir);
        ASSERT_TRUE(listing) << "kvbench did not run";
        ASSERT_EQ(listing->status, 0) << listing->said;
        if (!row.listed) {
            EXPECT_EQ(listing->found, 0u);
            EXPECT_EQ(listing->bytes, 0u);
            continue;
        }
        EXPECT_EQ(listing->found, 1u);
        EXPECT_EQ(listing->saved, 1u);
        EXPECT_EQ(listing->failed, 0u);
        if (row.listedBytes != 0) {
            EXPECT_EQ(listing->bytes, row.listedBytes);
        } else {
            EXPECT_GT(listing->bytes, kWrittenBytes);
            EXPECT_LT(listing->bytes, kVolumeBytes);
        }
        const fs::path saved = onlySavedFile(out);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(fs::file_size(saved), listing->bytes);
        ASSERT_LT(fs::file_size(saved), kVolumeBytes) << "bytes no cluster of the volume held";
        const std::vector<uint8_t> bytes = test::readFile(saved.string());
        const size_t written = std::min(bytes.size(), volume->written.size());
        EXPECT_TRUE(std::equal(volume->written.begin(), volume->written.begin() + static_cast<ptrdiff_t>(written),
                               bytes.begin()));
        if (!volume->held.empty()) {
            // What the file's clusters hold, from its first byte to the last byte listed.
            ASSERT_LE(bytes.size(), volume->held.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), volume->held.begin()));
        }
    }
}

// A run list of (clusters, LCN) pairs as NTFS writes it: each length and LCN delta in the fewest bytes, an
// LCN of nullopt a sparse run, and the closing zero.
std::vector<uint8_t> encodeRuns(const std::vector<std::pair<uint64_t, std::optional<uint64_t>>>& runs) {
    std::vector<uint8_t> out;
    int64_t lastLcn = 0;
    for (const auto& [clusters, lcn] : runs) {
        std::vector<uint8_t> length, delta;
        for (uint64_t v = clusters; v != 0 || length.empty(); v >>= 8) length.push_back(static_cast<uint8_t>(v));
        if ((length.back() & 0x80) != 0) length.push_back(0);  // a length is never negative
        if (lcn) {
            int64_t d = static_cast<int64_t>(*lcn) - lastLcn;
            lastLcn = static_cast<int64_t>(*lcn);
            do {
                delta.push_back(static_cast<uint8_t>(d));
                d >>= 8;
            } while (!((d == 0 && (delta.back() & 0x80) == 0) || (d == -1 && (delta.back() & 0x80) != 0)));
        }
        out.push_back(static_cast<uint8_t>(delta.size() << 4 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
        out.insert(out.end(), delta.begin(), delta.end());
    }
    out.push_back(0);
    return out;
}

// What the lies of the MFT's own record are made of.
struct MftFacts {
    uint64_t mftLcn = 0;
    uint64_t mftClusters = 0;   // the one run mkntfs gave the MFT
    uint64_t fileLcn = 0;       // the first cluster of a deleted file's data
    uint64_t recordBytes = 0;
    uint64_t clusterBytes = 0;
};

// A 16 MiB NTFS volume made by mkntfs with five deleted files of 5123 to 25123 bytes written through libntfs-3g
// (and, when asked, a sixth of 300 bytes that its record holds).
struct MftVolume {
    std::string image;
    std::map<std::string, std::vector<uint8_t>> files;
    MftFacts facts;
};

std::optional<MftVolume> mftVolume(const test::TempDir& dir, bool withResidentFile = false) {
    MftVolume v{dir.file("mft.img"), {}, {}};
    if (!test::makeNtfs(v.image, kVolumeBytes)) return std::nullopt;
    std::vector<std::string> commands;
    for (uint32_t i = 1; i <= (withResidentFile ? 6 : 5); ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        v.files[name] = test::patternBytes(i == 6 ? 300 : 5000 * i + 123, 50 + i);
        test::writeFile(dir.file(name), v.files[name]);
        commands.insert(commands.end(), {"put", "/" + name, dir.file(name)});
    }
    for (const auto& [name, bytes] : v.files) commands.insert(commands.end(), {"delete", "/" + name});
    if (test::ntfsTool(v.image, commands) != 0) return std::nullopt;
    const auto boot = ntfs::parseBootSector(test::readImage(v.image, 0, 512));
    const auto fileRecord = test::findRecord(v.image, u"file3.bin");
    if (!boot || !fileRecord) return std::nullopt;
    v.facts.mftLcn = boot->mftLcn;
    v.facts.recordBytes = boot->recordBytes;
    v.facts.clusterBytes = boot->clusterBytes;
    for (const auto& [record, lcn] : {std::pair{uint64_t{ntfs::kMftRecord}, &v.facts.mftClusters},
                                      std::pair{*fileRecord, &v.facts.fileLcn}}) {
        const uint64_t data = dataAttributeOffset(v.image, record);
        if (data == 0) return std::nullopt;
        std::vector<ntfs::DataRun> runs;
        ntfs::decodeRuns(test::readImage(v.image, runListOffset(v.image, data), 16), 0, boot->clusterCount, runs);
        if (runs.size() != 1 || runs[0].sparse) return std::nullopt;
        *lcn = record == ntfs::kMftRecord ? runs[0].clusterCount : runs[0].lcn;
    }
    return v;
}

// The MFT's own record, record 0, changed in its $DATA attribute (offset on the image given); what is changed
// lies before its first sector's last two bytes, where no fix-up covers it, so its fix-ups still hold.
using MftLie = std::function<void(const std::string& image, uint64_t data, const MftFacts& facts)>;

MftLie mftRuns(std::function<std::vector<std::pair<uint64_t, std::optional<uint64_t>>>(const MftFacts&)> runs) {
    return [runs](const std::string& image, uint64_t data, const MftFacts& facts) {
        const uint64_t at = runListOffset(image, data);
        const uint64_t room = data + ntfs::le32(test::readImage(image, data + 4, 4), 0) - at;
        std::vector<uint8_t> bytes = encodeRuns(runs(facts));
        ASSERT_LE(bytes.size(), room) << "the run list does not fit the attribute";
        ASSERT_LE(at % 512 + room, 510u);
        bytes.resize(room, 0);
        test::patchImage(image, at, bytes);
    };
}

MftLie mftSizes(std::vector<std::pair<uint64_t, uint64_t>> sizes) {
    return [sizes](const std::string& image, uint64_t data, const MftFacts&) {
        ASSERT_LE(data % 512 + kInitializedSize + 8, 510u);
        for (const auto& [offset, value] : sizes) patchLe64(image, data + offset, value);
    };
}

// What the deleted-file scan answers: every file listed and saved byte for byte, completed or not, or no
// scan at all because no record it needs could be read.
enum class MftAnswer { Listed, ListedNotComplete, CouldNotRun };

void expectCouldNotRun(const Listing& listing) {
    EXPECT_EQ(listing.status, 1) << listing.said;
    EXPECT_EQ(listing.found, 0u);
    EXPECT_NE(listing.said.find("the scan could not run (answer " + std::to_string(kReadError) + ")"), std::string::npos)
        << listing.said;
}

// Every file of the volume saved below `out` under its own name, byte for byte.
void expectSavedByteForByte(const std::string& out, const MftVolume& volume) {
    std::map<std::string, bool> sameBytes;
    if (fs::exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && volume.files.count(name) != 0)
                sameBytes[name] = test::readFile(e.path().string()) == volume.files.at(name);
        }
    for (const auto& [name, bytes] : volume.files) EXPECT_TRUE(sameBytes[name]) << name;
}

TEST(KvbenchLyingMft, AnMftThatDescribesItselfWronglyIsListedFromItsRecordsOrSaidUnreadable) {
    test::TempDir made;
    const auto volume = mftVolume(made);
    ASSERT_TRUE(volume) << "the volume could not be made";
    const MftFacts& f = volume->facts;
    // The clusters that hold the system records, records 0 to 15.
    const uint64_t firstRecords = ntfs::kFirstUserRecord * f.recordBytes / f.clusterBytes;
    using Runs = std::vector<std::pair<uint64_t, std::optional<uint64_t>>>;
    const uint64_t systemBytes = ntfs::kFirstUserRecord * f.recordBytes;
    struct MftRow {
        const char* what;
        MftLie lie;
        MftAnswer answer;
        bool wipeSystemRecords = false;  // records 1 to 15 zeroed where the boot sector puts the MFT
        bool mirrorToo = false;          // the mirror's copy of record 0 tells the same lie
    };
    const MftRow rows[] = {
        {"its one run as mkntfs wrote it", mftRuns([](const MftFacts& m) { return Runs{{m.mftClusters, m.mftLcn}}; }),
         MftAnswer::Listed},
        {"a sound MFT in two runs", mftRuns([&](const MftFacts& m) {
             return Runs{{firstRecords, m.mftLcn}, {m.mftClusters - firstRecords, m.mftLcn + firstRecords}};
         }),
         MftAnswer::Listed},
        {"runs sparse after the system records", mftRuns([&](const MftFacts& m) {
             return Runs{{firstRecords, m.mftLcn}, {m.mftClusters - firstRecords, std::nullopt}};
         }),
         MftAnswer::Listed},
        {"runs into a file's data after the system records", mftRuns([&](const MftFacts& m) {
             return Runs{{firstRecords, m.mftLcn}, {m.mftClusters - firstRecords, m.fileLcn}};
         }),
         MftAnswer::Listed},
        {"runs past the volume after the system records", mftRuns([&](const MftFacts& m) {
             return Runs{{firstRecords, m.mftLcn}, {m.mftClusters - firstRecords, m.mftLcn + 0x7000}};
         }),
         MftAnswer::Listed},
        {"record 0's run in a file's data", mftRuns([](const MftFacts& m) { return Runs{{m.mftClusters, m.fileLcn}}; }),
         MftAnswer::Listed},
        // The second run names the first one's clusters again: the copy of record 0 there proves nothing.
        {"runs that loop after the system records", mftRuns([&](const MftFacts& m) {
             return Runs{{firstRecords, m.mftLcn}, {m.mftClusters - firstRecords, m.mftLcn}};
         }),
         MftAnswer::Listed},
        {"one sparse run", mftRuns([](const MftFacts& m) { return Runs{{m.mftClusters, std::nullopt}}; }),
         MftAnswer::Listed},
        {"data size of the system records only", mftSizes({{kDataSize, systemBytes}}), MftAnswer::Listed},
        {"data size zero", mftSizes({{kDataSize, 0}}), MftAnswer::Listed},
        {"allocated size zero", mftSizes({{kAllocatedSize, 0}}), MftAnswer::Listed},
        {"initialized size zero", mftSizes({{kInitializedSize, 0}}), MftAnswer::Listed},
        {"data size of 2^40 bytes", mftSizes({{kDataSize, uint64_t{1} << 40}}), MftAnswer::Listed},
        // Sizes larger than the volume say nothing: the runs and the records decide.
        {"data and allocated sizes of 2^40 bytes",
         mftSizes({{kAllocatedSize, uint64_t{1} << 40}, {kDataSize, uint64_t{1} << 40}}), MftAnswer::Listed},
        {"data and allocated sizes near 2^64", mftSizes({{kAllocatedSize, UINT64_MAX - 1}, {kDataSize, UINT64_MAX - 1}}),
         MftAnswer::Listed},
        // The records the sizes name past those the runs hold could not be read: a fourth of the volume. The
        // mirror's copy of record 0 tells the sizes as they are, and is believed when it is left so.
        {"data and allocated sizes of a fourth of the volume, in both copies",
         mftSizes({{kAllocatedSize, kVolumeBytes / 4}, {kDataSize, kVolumeBytes / 4}}), MftAnswer::ListedNotComplete,
         false, true},
        {"data and allocated sizes of a fourth of the volume, in record 0 alone",
         mftSizes({{kAllocatedSize, kVolumeBytes / 4}, {kDataSize, kVolumeBytes / 4}}), MftAnswer::Listed},
        // No record after record 0 reads as one, through the map or where the boot sector puts the MFT.
        {"runs into a file's data after the system records, which are gone", mftRuns([&](const MftFacts& m) {
             return Runs{{firstRecords, m.mftLcn}, {m.mftClusters - firstRecords, m.fileLcn}};
         }),
         MftAnswer::CouldNotRun, true},
        {"record 0's run in a file's data, the system records gone",
         mftRuns([](const MftFacts& m) { return Runs{{m.mftClusters, m.fileLcn}}; }), MftAnswer::CouldNotRun, true},
    };
    for (const MftRow& row : rows) {
        test::TempDir dir;
        const std::string image = dir.file("lying.img");
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", volume->image, image}), 0);
        const uint64_t data = dataAttributeOffset(image, ntfs::kMftRecord);
        ASSERT_NE(data, 0u);
        row.lie(image, data, f);
        if (row.mirrorToo) {
            const auto boot = ntfs::parseBootSector(test::readImage(image, 0, 512));
            ASSERT_TRUE(boot);
            row.lie(image, dataAttributeAt(image, boot->mftMirrorLcn * boot->clusterBytes, boot->recordBytes), f);
        }
        if (row.wipeSystemRecords)
            test::patchImage(image, f.mftLcn * f.clusterBytes + f.recordBytes,
                             std::vector<uint8_t>(systemBytes - f.recordBytes, 0));
        // The quick scan searches the volume for records and never reads the MFT's map: it lists every file.
        for (const auto& [mode, answer] : {std::pair{"scan", row.answer}, {"quick", MftAnswer::Listed}}) {
            SCOPED_TRACE(std::string(row.what) + ", kvbench " + mode);
            const std::string out = dir.file(std::string("out-") + mode);
            const auto listing = runKvbench(mode, image, out, dir);
            ASSERT_TRUE(listing) << "kvbench did not run";
            if (answer == MftAnswer::CouldNotRun) {
                expectCouldNotRun(*listing);
                continue;
            }
            // kvbench answers 4 for a scan that did not complete.
            EXPECT_EQ(listing->status, answer == MftAnswer::ListedNotComplete ? 4 : 0) << listing->said;
            const std::string notComplete =
                "the scan did not complete: part of the drive could not be read (answer " + std::to_string(kReadError) + ")";
            if (answer == MftAnswer::ListedNotComplete)
                EXPECT_NE(listing->said.find(notComplete), std::string::npos) << listing->said;
            else
                EXPECT_EQ(listing->said.find("did not complete"), std::string::npos) << listing->said;
            EXPECT_EQ(listing->found, volume->files.size());
            EXPECT_EQ(listing->saved, volume->files.size());
            EXPECT_EQ(listing->failed, 0u);
            expectSavedByteForByte(out, *volume);
        }
    }
}

// A boot sector that misstates the size of the MFT's records (its byte 0x40: clusters per record, or above
// 0x80 a negative power of two of bytes) on a volume of 1,024-byte records. The quick scan reads each record
// at the size the record states and lists every file; the deleted-file scan, which reads the MFT at the
// boot sector's size, says that it could not run, or lists them all: never that it completed with nothing.
TEST(KvbenchLyingMft, ABootSectorThatMisstatesTheRecordSizeHidesNoFileFromTheQuickScan) {
    test::TempDir made;
    // The resident file's save reads its record again, at the size the record states.
    const auto volume = mftVolume(made, true);
    ASSERT_TRUE(volume) << "the volume could not be made";
    ASSERT_EQ(volume->facts.recordBytes, 1024u);
    ASSERT_EQ(volume->facts.clusterBytes, 4096u);
    // 1,024 bytes as mkntfs wrote it; one and two clusters; 2,048 and 512 bytes.
    for (const uint8_t recordByte : {0xF6, 0x01, 0x02, 0xF5, 0xF7}) {
        test::TempDir dir;
        const std::string image = dir.file("misstated.img");
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", volume->image, image}), 0);
        test::patchImage(image, 0x40, {recordByte});
        for (const std::string mode : {"scan", "quick"}) {
            SCOPED_TRACE("record size byte " + std::to_string(recordByte) + ", kvbench " + mode);
            const std::string out = dir.file("out-" + mode);
            const auto listing = runKvbench(mode, image, out, dir);
            ASSERT_TRUE(listing) << "kvbench did not run";
            if (mode == "scan" && recordByte != 0xF6 && listing->found == 0) {
                expectCouldNotRun(*listing);
                continue;
            }
            EXPECT_EQ(listing->status, 0) << listing->said;
            EXPECT_EQ(listing->said.find("did not complete"), std::string::npos) << listing->said;
            EXPECT_EQ(listing->found, volume->files.size());
            EXPECT_EQ(listing->saved, volume->files.size());
            EXPECT_EQ(listing->failed, 0u);
            expectSavedByteForByte(out, *volume);
        }
    }
}

// Every file kvbench saved below `out` whose name is in `files`, by name: whether its bytes are the file's.
std::map<std::string, bool> savedBytesMatch(const std::string& out, const std::map<std::string, std::vector<uint8_t>>& files) {
    std::map<std::string, bool> same;
    if (fs::exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && files.count(name) != 0)
                same[name] = same.count(name) == 0 && test::readFile(e.path().string()) == files.at(name);
        }
    return same;
}

// A 96 MiB volume whose MFT libntfs-3g grew in a dozen runs: filled with files of 120 KiB, every third one
// deleted, 1,800 empty files written into the holes (their records reuse the deleted ones'), the rest of the
// files deleted and their records taken by empty files too, then small files written into records freed
// across every run and two of each three deleted. Its last run lies past the MFT's data size (libntfs-3g
// allocates ahead) and holds no record. Made once for the suite.
struct FragmentedVolume {
    std::string image;
    std::map<std::string, std::vector<uint8_t>> deleted;  // what the deleted-file scan must give back
    std::map<std::string, std::vector<uint8_t>> all;      // what the quick scan must give back
    std::map<std::string, uint64_t> recordOf;             // each deleted file's record
    std::vector<ntfs::DataRun> runs;                      // the MFT's, as record 0 gives them
    ntfs::BootSector boot;
    uint64_t dataRecords = 0;  // the records the MFT's data size names
    uint64_t fileLcn = 0;      // the first cluster of a live file's data
};

constexpr uint32_t kSmallFiles = 40;
constexpr size_t kSmallFileBytes = 5000;

// The records of an MFT read through its runs: the name of each base record's first $FILE_NAME, by number.
std::map<uint64_t, std::u16string> namesThroughRuns(const std::string& image, const ntfs::BootSector& boot,
                                                    const std::vector<ntfs::DataRun>& runs) {
    std::map<uint64_t, std::u16string> names;
    for (const ntfs::DataRun& run : runs) {
        const uint64_t first = run.vcn * boot.clusterBytes / boot.recordBytes;
        const uint64_t count = run.clusterCount * boot.clusterBytes / boot.recordBytes;
        const std::vector<uint8_t> bytes = test::readImage(image, run.lcn * boot.clusterBytes, count * boot.recordBytes);
        for (uint64_t i = 0; !run.sparse && (i + 1) * boot.recordBytes <= bytes.size(); ++i) {
            std::vector<uint8_t> record(bytes.begin() + static_cast<ptrdiff_t>(i * boot.recordBytes),
                                        bytes.begin() + static_cast<ptrdiff_t>((i + 1) * boot.recordBytes));
            ntfs::RecordHeader header;
            if (ntfs::fixRecord(record, header) != ntfs::RecordState::Good || header.baseReference != 0) continue;
            std::vector<ntfs::Attribute> attrs;
            ntfs::walkAttributes(record, header, attrs);
            for (const ntfs::Attribute& a : attrs)
                if (const auto n = a.type == ntfs::kAttrFileName ? ntfs::parseFileName(a.value) : std::nullopt) {
                    names.emplace(first + i, n->name);
                    break;
                }
        }
    }
    return names;
}

std::optional<FragmentedVolume> fragmentedVolume(const test::TempDir& dir) {
    FragmentedVolume v;
    v.image = dir.file("fragmented.img");
    const std::string small = std::to_string(kSmallFileBytes);
    const std::string files = std::to_string(kSmallFiles);
    if (!test::makeNtfs(v.image, 96u << 20)) return std::nullopt;
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"mkdir", "/D", "series", "/D", "700", "122880", "7", "fill", "/filler"},
             {"sieve", "/D", "700", "3", "0"},
             {"mkdir", "/M", "series", "/M", "1800", "0", "0"},
             {"sieve", "/D", "700", "3", "1", "sieve", "/D", "700", "3", "2", "delete", "/filler"},
             {"mkdir", "/R", "series", "/R", "467", "0", "0"},
             {"sieve", "/M", "1800", "45", "0"},
             {"mkdir", "/E", "series", "/E", files, small, "100"},
             {"sieve", "/E", files, "3", "0", "sieve", "/E", files, "3", "1"}})
        // Each step mounts the volume again, so the records freed by one are the first the next one takes.
        if (test::ntfsTool(v.image, step) != 0) return std::nullopt;
    const auto boot = ntfs::parseBootSector(test::readImage(v.image, 0, 512));
    if (!boot) return std::nullopt;
    v.boot = *boot;
    const uint64_t data = dataAttributeOffset(v.image, ntfs::kMftRecord);
    if (data == 0) return std::nullopt;
    const std::vector<uint8_t> attribute = test::readImage(v.image, data, 72);
    v.dataRecords = ntfs::le64(attribute, kDataSize) / boot->recordBytes;
    ntfs::decodeRuns(test::readImage(v.image, runListOffset(v.image, data), 128), 0, boot->clusterCount, v.runs);
    std::map<std::u16string, uint64_t> records;
    for (const auto& [record, name] : namesThroughRuns(v.image, *boot, v.runs)) records[name] = record;
    for (uint32_t i = 0; i < kSmallFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        v.all[name] = test::patternBytes(kSmallFileBytes, 100 + i);
        if (i % 3 == 2) continue;
        v.deleted[name] = v.all[name];
        const auto record = records.find(std::u16string(name.begin(), name.end()));
        if (record == records.end()) return std::nullopt;
        v.recordOf[name] = record->second;
    }
    // The first cluster of a live file: f2's only run, its record found through the MFT's runs.
    const auto live = records.find(u"f2");
    if (live == records.end()) return std::nullopt;
    const uint64_t liveByte = live->second * boot->recordBytes;
    for (const ntfs::DataRun& run : v.runs) {
        const uint64_t runByte = run.vcn * boot->clusterBytes;
        if (run.sparse || liveByte < runByte || liveByte - runByte >= run.clusterCount * boot->clusterBytes) continue;
        const uint64_t liveData = dataAttributeAt(v.image, run.lcn * boot->clusterBytes + liveByte - runByte, boot->recordBytes);
        std::vector<ntfs::DataRun> liveRuns;
        if (liveData != 0)
            ntfs::decodeRuns(test::readImage(v.image, runListOffset(v.image, liveData), 16), 0, boot->clusterCount, liveRuns);
        if (!liveRuns.empty()) v.fileLcn = liveRuns.front().lcn;
    }
    if (v.fileLcn == 0) return std::nullopt;
    return v;
}

class KvbenchFragmentedMft : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>();
        volume_ = fragmentedVolume(*dir_);
    }
    static void TearDownTestSuite() {
        volume_.reset();
        dir_.reset();
    }
    static inline std::unique_ptr<test::TempDir> dir_;
    static inline std::optional<FragmentedVolume> volume_;
};

// Record 0 of the fragmented MFT (both copies, but where the mirror's is said sound) lying about its runs,
// or the boot sector about the MFT's cluster. Each scan saves every file it lists, byte for byte as it was
// written: the saves read each record where the scan found it. A lie costs the deleted-file scan at most the
// files whose records lie in the runs that lie, and a scan that lost any says it did not complete (kvbench
// answers 4); the quick scan never reads the map and gives back every file.
TEST_F(KvbenchFragmentedMft, ALyingRunCostsOnlyItsOwnRecords) {
    ASSERT_TRUE(volume_) << "the volume could not be made";
    const FragmentedVolume& v = *volume_;
    const ntfs::BootSector& boot = v.boot;
    ASSERT_GE(v.runs.size(), 10u) << "the MFT did not grow in pieces";
    // The last run lies wholly past the data size: libntfs-3g allocated it ahead, and it holds no record.
    ASSERT_GE(v.runs.back().vcn * boot.clusterBytes / boot.recordBytes, v.dataRecords);
    using Runs = std::vector<std::pair<uint64_t, std::optional<uint64_t>>>;
    Runs sound;
    for (const ntfs::DataRun& r : v.runs) sound.emplace_back(r.clusterCount, r.lcn);
    const size_t last = sound.size() - 1;
    const size_t mid = sound.size() / 2;
    const auto changed = [&](std::function<void(Runs&)> change) {
        Runs runs = sound;
        change(runs);
        return mftRuns([runs](const MftFacts&) { return runs; });
    };
    // The MFT cut consistently before its last run: runs and data, initialised and allocated sizes all end where
    // the run before it ends, whose last records libntfs-3g never wrote (it allocated them ahead).
    const uint64_t cutBytes = v.runs[last].vcn * boot.clusterBytes;
    ASSERT_LT(v.dataRecords, cutBytes / boot.recordBytes) << "the kept runs' last records were written";
    const MftLie cutBeforeTheLastRun = [dropLast = changed([](Runs& r) { r.pop_back(); }),
                                        sizes = mftSizes({{kAllocatedSize, cutBytes}, {kDataSize, cutBytes},
                                                          {kInitializedSize, cutBytes}})](
                                           const std::string& image, uint64_t data, const MftFacts& facts) {
        dropLast(image, data, facts);
        sizes(image, data, facts);
    };
    // The last run that holds records below the data size: a cut before it loses the files whose records it holds.
    size_t written = 0;
    while (written + 1 < sound.size() &&
           v.runs[written + 1].vcn * boot.clusterBytes / boot.recordBytes < v.dataRecords)
        ++written;
    ASSERT_GT(written, 0u);
    const uint64_t writtenCut = v.runs[written].vcn * boot.clusterBytes;
    const MftLie cutBeforeTheLastWrittenRun = [dropWritten = changed([&](Runs& r) { r.resize(written); }),
                                               sizes = mftSizes({{kAllocatedSize, writtenCut}, {kDataSize, writtenCut},
                                                                 {kInitializedSize, writtenCut}})](
                                                  const std::string& image, uint64_t data, const MftFacts& facts) {
        dropWritten(image, data, facts);
        sizes(image, data, facts);
    };
    const uint64_t quarter = v.dataRecords / 4 * boot.recordBytes;
    const MftLie sizesCutToAQuarter =
        mftSizes({{kAllocatedSize, quarter}, {kDataSize, quarter}, {kInitializedSize, quarter}});
    const MftLie lastWrittenRunHalved = changed([&](Runs& r) { r[written].first /= 2; });
    const auto bootMftCluster = [](uint64_t lcn) {
        return [lcn](const std::string& image, uint64_t, const MftFacts&) { patchLe64(image, 0x30, lcn); };
    };
    struct FragmentedRow {
        const char* what;
        MftLie lie;
        std::set<size_t> lyingRuns;  // whose records may be lost
        bool whole = false;          // every file, and the scan completed
        bool mirrorLies = true;      // the mirror's copy of record 0 tells the same lie
        MftLie mirrorLie = {};       // else, when set, one of its own
    };
    const FragmentedRow rows[] = {
        {"sound, its last run past the data size", [](const std::string&, uint64_t, const MftFacts&) {}, {}, true},
        // The mirror's copy of record 0 tells the runs as they are: its map is believed.
        {"the second run's cluster in a file's data, the mirror's copy sound",
         changed([&](Runs& r) { r[1].second = v.fileLcn; }), {}, true, false},
        {"the second run's cluster in a file's data", changed([&](Runs& r) { r[1].second = v.fileLcn; }), {1}},
        {"the last run shifted by one cluster", changed([&](Runs& r) { *r[last].second += 1; }), {last}},
        {"the run before the last shifted by one cluster", changed([&](Runs& r) { *r[last - 1].second += 1; }),
         {last - 1}},
        {"the last run sparse", changed([&](Runs& r) { r[last].second.reset(); }), {last}},
        {"the first two runs swapped", changed([](Runs& r) { std::swap(r[0], r[1]); }), {0, 1}},
        {"the last run naming the first run's clusters", changed([&](Runs& r) { r[last].second = r[0].second; }),
         {last}},
        {"the second run naming the first run's clusters", changed([&](Runs& r) { r[1].second = *r[0].second + 5; }),
         {1}},
        {"the run before the last naming the first run's clusters",
         changed([&](Runs& r) { r[last - 1].second = r[0].second; }), {last - 1}},
        {"the boot sector's MFT cluster 2000", bootMftCluster(2000), {}, true},
        {"the boot sector's MFT cluster 2", bootMftCluster(2), {}, true},
        // Sizes past the volume say nothing of where records were written.
        {"data and allocated sizes of 2^40 bytes",
         mftSizes({{kAllocatedSize, uint64_t{1} << 40}, {kDataSize, uint64_t{1} << 40}}), {last}},
        // Sizes cut with the runs may claim records the last kept run never wrote: they prove no run wrong.
        {"the MFT cut before its last run, its sizes ending with the runs", cutBeforeTheLastRun, {}, true},
        {"the MFT cut before its last run, its sizes ending with the runs, in record 0 alone", cutBeforeTheLastRun, {},
         true, false},
        // One middle run lies in both copies: it costs at most its own records. A run one cluster too long
        // costs nothing: the runs after it are placed by the numbers their records state.
        {"a middle run sparse", changed([&](Runs& r) { r[mid].second.reset(); }), {mid}},
        {"a middle run one cluster too long", changed([&](Runs& r) { ++r[mid].first; }), {}, true},
        {"a middle run naming the next run's clusters", changed([&](Runs& r) { r[mid].second = r[mid + 1].second; }),
         {mid}},
        {"a middle run naming the clusters of the run before it",
         changed([&](Runs& r) { r[mid].second = r[mid - 1].second; }), {mid}},
        {"a middle run shifted by one cluster", changed([&](Runs& r) { *r[mid].second += 1; }), {mid}},
        // The same lies in record 0 alone: the mirror's copy is proven and believed, and nothing is lost.
        {"a middle run sparse in record 0 alone", changed([&](Runs& r) { r[mid].second.reset(); }), {}, true, false},
        {"a middle run one cluster too long in record 0 alone", changed([&](Runs& r) { ++r[mid].first; }), {}, true,
         false},
        {"a middle run naming the next run's clusters in record 0 alone",
         changed([&](Runs& r) { r[mid].second = r[mid + 1].second; }), {}, true, false},
        {"a middle run naming the clusters of the run before it in record 0 alone",
         changed([&](Runs& r) { r[mid].second = r[mid - 1].second; }), {}, true, false},
        {"a middle run shifted by one cluster in record 0 alone", changed([&](Runs& r) { *r[mid].second += 1; }), {},
         true, false},
        // The two copies tell different stories, each consistent in itself: both are proven, and the map that
        // finds more records is believed, whichever copy loses nothing by its own account.
        {"record 0 cut consistently before the last run that holds records, the mirror's copy sound",
         cutBeforeTheLastWrittenRun, {}, true, false},
        {"record 0's sizes cut to a quarter, the mirror's copy cut consistently before the last run that holds records",
         sizesCutToAQuarter, {}, true, false, cutBeforeTheLastWrittenRun},
        {"record 0's sizes cut to a quarter, the mirror's last run that holds records half as long", sizesCutToAQuarter,
         {}, true, false, lastWrittenRunHalved},
    };
    const uint64_t recordsPerCluster = std::max<uint64_t>(1, boot.clusterBytes / boot.recordBytes);
    for (const FragmentedRow& row : rows) {
        test::TempDir dir;
        const std::string image = dir.file("lying.img");
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", v.image, image}), 0);
        row.lie(image, dataAttributeOffset(image, ntfs::kMftRecord), MftFacts{});
        const uint64_t mirrorData = dataAttributeAt(image, boot.mftMirrorLcn * boot.clusterBytes, boot.recordBytes);
        if (row.mirrorLie)
            row.mirrorLie(image, mirrorData, MftFacts{});
        else if (row.mirrorLies)
            row.lie(image, mirrorData, MftFacts{});
        // The deleted files whose records lie in a run that lies.
        uint64_t mayLose = 0;
        for (const auto& [name, record] : v.recordOf)
            for (const size_t r : row.lyingRuns)
                if (record / recordsPerCluster >= v.runs[r].vcn &&
                    record / recordsPerCluster < v.runs[r].vcn + v.runs[r].clusterCount)
                    ++mayLose;
        for (const char* mode : {"scan", "quick"}) {
            SCOPED_TRACE(std::string(row.what) + ", kvbench " + mode);
            const bool quick = std::string(mode) == "quick";
            const auto& files = quick ? v.all : v.deleted;
            const std::string out = dir.file(std::string("out-") + mode);
            const auto listing = runKvbench(mode, image, out, dir);
            ASSERT_TRUE(listing) << "kvbench did not run";
            const bool notComplete = listing->said.find("did not complete") != std::string::npos;
            EXPECT_EQ(listing->status, notComplete ? 4 : 0) << listing->said;
            EXPECT_LE(listing->found, files.size());
            EXPECT_EQ(listing->saved, listing->found);
            EXPECT_EQ(listing->failed, 0u);
            if (quick || row.whole) {
                EXPECT_EQ(listing->found, files.size());
                EXPECT_FALSE(notComplete) << listing->said;
            } else {
                EXPECT_GE(listing->found + mayLose, files.size());
                if (listing->found < files.size()) {
                    EXPECT_TRUE(notComplete) << "files missing: " << listing->said;
                }
            }
            const std::map<std::string, bool> same = savedBytesMatch(out, files);
            EXPECT_EQ(same.size(), listing->saved);
            for (const auto& [name, bytes] : same) EXPECT_TRUE(bytes) << name;
        }
    }
}

// The two copies of record 0 telling different stories of single runs, made by the bench's fixture script
// (lying_mft_runs.py lie): record 0's map is believed run by run where its records state their own numbers,
// and the mirror's copy only fills what that map cannot place. Where the two copies put one run in two
// places whose records state the same numbers (a stale copy of a run), each record standing in both is one
// file, in the deleted-file scan and the quick scan alike: where its two copies differ, the volume's evidence
// decides which is read (here: the stale copy names another deleted file's clusters, whichever copy of record 0
// names it), and where nothing does (the stale copy naming free clusters no record names), the file is listed
// once, its save fails and the scan says that two records disagree (kvbench answers 7); never another file's
// bytes as a saved file. A mirror's copy naming every cluster costs no read of the records it says were never
// written.
TEST_F(KvbenchFragmentedMft, EachCopyOfRecordZeroIsBelievedOnlyWhereItsRecordsStand) {
    ASSERT_TRUE(volume_) << "the volume could not be made";
    const FragmentedVolume& v = *volume_;
    struct TellApartRow {
        const char* lie;
        bool tie;  // nothing tells the victim's two records apart
    };
    const TellApartRow rows[] = {
        // The mirror names a stale copy of the victim's run and an empty 64-cluster run, its sizes grown.
        {"stale-run", false},
        // The same, with record 0's last run that holds records sparse: the mirror's copy places that run.
        {"stale-run-last-sparse", false},
        // Record 0 names the stale copy, the mirror the live run.
        {"stale-run-in-record-0", false},
        // The same, the stale record naming free clusters that hold another file's bytes.
        {"stale-run-tie", true},
        // Record 0's middle run sparse, the mirror's last run that holds records sparse: each fills the other.
        {"each-copy-one-run", false},
        // The mirror names every cluster of the volume as MFT, its initialised size kept.
        {"mirror-every-cluster", false},
    };
    for (const TellApartRow& row : rows) {
        test::TempDir dir;
        const std::string image = dir.file("lying.img");
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", v.image, image}), 0);
        ASSERT_EQ(test::runToolTo({"python3", KV_LYING_MFT_SCRIPT, "lie", image, row.lie}, dir.file("lie.txt")), 0);
        std::string victim, other;
        std::ifstream(dir.file("lie.txt")) >> victim >> other;
        ASSERT_EQ(v.deleted.count(victim), 1u) << victim;
        ASSERT_EQ(v.deleted.count(other), 1u) << other;
        for (const char* mode : {"scan", "quick"}) {
            SCOPED_TRACE(std::string(row.lie) + ", kvbench " + mode);
            const bool quick = std::string(mode) == "quick";
            const auto& files = quick ? v.all : v.deleted;
            setenv("KVBENCH_READS", "1", 1);
            const std::string out = dir.file(std::string("out-") + mode);
            const auto listing = runKvbench(mode, image, out, dir);
            unsetenv("KVBENCH_READS");
            ASSERT_TRUE(listing) << "kvbench did not run";
            EXPECT_EQ(listing->said.find("did not complete"), std::string::npos) << listing->said;
            EXPECT_EQ(listing->said.find("disagree") != std::string::npos, row.tie) << listing->said;
            EXPECT_EQ(listing->status, row.tie ? 7 : 0) << listing->said;
            // Each file listed once; the victim's save fails where its records disagree, and says so.
            EXPECT_EQ(listing->found, files.size());
            EXPECT_EQ(listing->failed, row.tie ? 1u : 0u);
            EXPECT_EQ(listing->saved + listing->failed, listing->found);
            const std::map<std::string, bool> same = savedBytesMatch(out, files);
            EXPECT_EQ(same.size(), files.size() - (row.tie ? 1 : 0));
            EXPECT_EQ(same.count(victim), row.tie ? 0u : 1u);
            for (const auto& [name, bytes] : same) EXPECT_TRUE(bytes) << name;
            if (quick) continue;
            // The scan reads the MFT's records, never the clusters a lying copy names past them.
            uint64_t readBytes = 0, imageBytes = 0;
            const size_t at = listing->said.find("read_bytes ");
            ASSERT_NE(at, std::string::npos) << listing->said;
            std::string word;
            std::istringstream(listing->said.substr(at)) >> word >> readBytes >> word >> imageBytes;
            EXPECT_LT(readBytes, imageBytes / 8);
        }
    }
}

}  // namespace
}  // namespace kv
