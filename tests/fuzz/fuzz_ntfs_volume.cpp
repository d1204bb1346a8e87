// Fuzzes the whole NTFS deleted-file scan and the save of what it finds, on an in-memory volume: a checked
// boot sector and an MFT record 0 that maps 64 records; the fuzzer writes records 1-63 (the harness gives
// each a valid update sequence, so the attribute walk is reached) and the data clusters behind them.
//
// The input's first bytes choose how far the MFT tells the truth about itself: record 0's runs (sound, in
// two runs, sparse, into file data, looping back onto clusters another run named, away from the records,
// or bytes of the input), its sizes, records that state numbers other than their own, a copy of record 0
// among the others, record 0 given only by the mirror, and a mirror's copy of record 0 that tells runs and
// sizes of its own beside a record 0 that stands, or one that names a second copy of every record, the
// copies from one record on differing from their originals by the input's bytes (LSN, sequence number, a
// byte of the body). With none of these the volume is sound and must load; with any, the volume is read
// from what it shows (the records where the boot sector puts the MFT included) or refused, and whatever it
// lists must be saved within its size, unless its two records disagree. Where records stand in two places,
// the quick scan then searches the same volume with the map proven, keeping one listing for a record found
// at both its places.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvane/codes.h"
#include "ntfs/ntfs_quick.h"
#include "ntfs/ntfs_scan.h"
#include "plugin/ntfs/ntfs_builder.h"

namespace {

using namespace kv::ntfs;

constexpr uint32_t kClusterBytes = 4096;
constexpr uint32_t kRecordBytes = 1024;
constexpr uint64_t kMirrorLcn = 2;  // as test::bootSector places it
constexpr uint64_t kMftLcn = 4;
constexpr uint64_t kRecords = 64;
constexpr uint64_t kRecordsPerCluster = kClusterBytes / kRecordBytes;
constexpr uint64_t kClusters = 256;
constexpr uint64_t kMovedLcn = 40;  // where the records after the first cluster lie in a sound two-run MFT
constexpr uint64_t kSecondLcn = 200;  // where the mirror's copy of record 0 puts a second copy of the records

// The mode byte: the run form in its low three bits, then the lies.
constexpr uint8_t kFormMask = 0x07;
constexpr uint8_t kSizesFromInput = 0x08;   // record 0's sizes name the records the input says
constexpr uint8_t kNumbersLie = 0x10;       // records from one the input names on state other numbers
constexpr uint8_t kCopyOfRecord0 = 0x20;    // record 0 again in the slot the input names
constexpr uint8_t kRecordsStayPut = 0x40;   // a two-run MFT's records lie where the boot sector puts it
constexpr uint8_t kOnlyMirror = 0x80;       // record 0 wiped; the mirror holds records 0-3

// Record 0's run lists by form (cluster counts and LCN deltas of one byte each).
enum Form : uint8_t { kOneRun, kTwoRuns, kSecondSparse, kSecondInData, kLoop, kAway, kRunsFromInput, kCut };
const std::array<std::vector<uint8_t>, 8> kRunLists = {{
    {0x11, 16, kMftLcn},                                   // the 16 clusters of 64 records
    {0x11, 4, kMftLcn, 0x11, 12, kMovedLcn - kMftLcn},     // records 16-63 moved
    {0x11, 4, kMftLcn, 0x01, 12},                          // records 16-63 sparse
    {0x11, 4, kMftLcn, 0x11, 12, 20},                      // records 16-63 in file data (cluster 24)
    {0x11, 4, kMftLcn, 0x11, 8, 4, 0x11, 4, 0xFC},        // records 48-63 read from records 0-15's clusters
    {0x11, 16, 24},                                        // record 0's run in file data
    {},                                                    // the input's
    {0x11, 8, kMftLcn},                                    // cut at 32 records, the rest still standing
}};

// The input's header: what the mode bits take their values from.
struct Header {
    uint8_t mode = 0;
    uint16_t namedRecords = 0;
    uint8_t firstLyingRecord = 0;
    uint8_t numberSkew = 0;
    uint8_t copySlot = 0;
    std::array<uint8_t, 16> runs{};
    bool mirrorTells = false;          // the mirror holds records 0-3, its record 0 with the runs below
    uint16_t mirrorNamedRecords = 0;   // its data and allocated sizes; its initialised size the same or less
    uint16_t mirrorWrittenRecords = 0;
    std::array<uint8_t, 16> mirrorRuns{};
    bool secondCopy = false;           // the mirror's record 0 names a second copy of the records at kSecondLcn
    uint8_t firstChanged = 0;          // the first record whose second copy differs
    uint8_t lsn = 0;                   // its LSN (0: kept)
    uint8_t sequenceStep = 0;          // added to its sequence number
    uint8_t bodyByte = 0;              // which body byte changes (0: none)
    uint8_t bodyMask = 0;              // the bits of it turned over
};
constexpr size_t kHeaderBytes = 49;

Header readHeader(const uint8_t* data, size_t size) {
    std::array<uint8_t, kHeaderBytes> b{};
    std::memcpy(b.data(), data, std::min(size, b.size()));
    Header h;
    h.mode = b[0];
    h.namedRecords = static_cast<uint16_t>(b[1] | b[2] << 8);
    h.firstLyingRecord = b[3];
    h.numberSkew = b[4];
    h.copySlot = b[5];
    std::memcpy(h.runs.data(), b.data() + 6, h.runs.size());
    h.mirrorTells = (b[22] & 1) != 0 && (h.mode & kOnlyMirror) == 0;
    h.mirrorNamedRecords = static_cast<uint16_t>(b[23] | b[24] << 8);
    h.mirrorWrittenRecords = std::min(h.mirrorNamedRecords, static_cast<uint16_t>(b[25] | b[26] << 8));
    std::memcpy(h.mirrorRuns.data(), b.data() + 27, h.mirrorRuns.size());
    h.secondCopy = (b[43] & 1) != 0 && (h.mode & kOnlyMirror) == 0;
    if (h.secondCopy) {
        h.mirrorTells = true;
        h.mirrorNamedRecords = h.mirrorWrittenRecords = kRecords;
        h.mirrorRuns = {0x21, 16, static_cast<uint8_t>(kSecondLcn & 0xFF), static_cast<uint8_t>(kSecondLcn >> 8)};
    }
    h.firstChanged = b[44];
    h.lsn = b[45];
    h.sequenceStep = b[46] & 3;
    h.bodyByte = b[47];
    h.bodyMask = b[48];
    return h;
}

bool isSound(const Header& h) {
    const uint8_t form = h.mode & kFormMask;
    return (h.mode & ~kFormMask) == 0 && (form == kOneRun || form == kTwoRuns);
}

void stateNumber(std::vector<uint8_t>& record, uint64_t number) {
    for (int b = 0; b < 4; ++b) record[0x2C + b] = static_cast<uint8_t>(number >> (8 * b));
}

// Where record `r` is written: one stretch from the boot sector's MFT cluster, but in a sound two-run MFT
// the records after the first run lie where its second run says.
uint64_t recordOffset(const Header& h, uint64_t r) {
    const bool moved = (h.mode & kFormMask) == kTwoRuns && (h.mode & kRecordsStayPut) == 0 && r >= 4 * kRecordsPerCluster;
    return moved ? kMovedLcn * kClusterBytes + (r - 4 * kRecordsPerCluster) * kRecordBytes
                 : kMftLcn * kClusterBytes + r * kRecordBytes;
}

// One buffer for every run: a fresh megabyte each time costs more than the scan.
const std::vector<uint8_t>& makeVolume(const Header& h, const uint8_t* data, size_t size) {
    static std::vector<uint8_t> volume(kClusters * kClusterBytes);
    std::fill(volume.begin(), volume.end(), uint8_t{0});
    const auto boot = test::bootSector(512, 8, kClusters * 8, kMftLcn);
    std::memcpy(volume.data(), boot.data(), boot.size());

    const uint8_t form = h.mode & kFormMask;
    const std::vector<uint8_t> runs =
        form == kRunsFromInput ? std::vector<uint8_t>(h.runs.begin(), h.runs.end()) : kRunLists[form];
    const uint64_t mftBytes = (h.mode & kSizesFromInput) != 0 ? uint64_t{h.namedRecords} * kRecordBytes
                              : form == kCut                ? kRecords / 2 * kRecordBytes
                                                            : kRecords * kRecordBytes;
    const auto mft = test::RecordBuilder().fileName(makeReference(5, 5), u"$MFT").nonResident(kAttrData, runs, mftBytes, mftBytes).build();

    // The file data first: a moved record lies among it.
    const size_t dataStart = kMftLcn * kClusterBytes + kRecords * kRecordBytes;
    size_t used = 0;
    std::vector<std::vector<uint8_t>> records(kRecords, std::vector<uint8_t>(kRecordBytes, 0));
    for (uint64_t r = 1; r < kRecords; ++r) {
        std::vector<uint8_t>& record = records[r];
        const size_t n = std::min<size_t>(kRecordBytes, size - used);
        std::memcpy(record.data(), data + used, n);
        used += n;
        std::memcpy(record.data(), "FILE", 4);
        // Each record states its own number, as an MFT's do, unless the input makes them lie.
        const bool lies = (h.mode & kNumbersLie) != 0 && r >= h.firstLyingRecord % kRecords;
        stateNumber(record, lies ? r + h.numberSkew : r);
        test::protectRecord(record, 0x0101);
    }
    records[0] = mft;
    if ((h.mode & kCopyOfRecord0) != 0) records[std::max<uint64_t>(1, h.copySlot % kRecords)] = mft;
    std::memcpy(volume.data() + dataStart, data + used, std::min(size - used, volume.size() - dataStart));
    for (uint64_t r = 0; r < kRecords; ++r)
        std::memcpy(volume.data() + recordOffset(h, r), records[r].data(), kRecordBytes);
    if (h.secondCopy) {
        // The second copy: the records as written, from firstChanged on changed where no fix-up lies.
        for (uint64_t r = 0; r < kRecords; ++r) {
            std::vector<uint8_t> copy = records[r];
            if (r >= h.firstChanged % kRecords) {
                if (h.lsn != 0) copy[8] = h.lsn;
                copy[16] = static_cast<uint8_t>(copy[16] + h.sequenceStep);
                if (h.bodyByte != 0) copy[0x38 + h.bodyByte] ^= h.bodyMask;
            }
            std::memcpy(volume.data() + kSecondLcn * kClusterBytes + r * kRecordBytes, copy.data(), kRecordBytes);
        }
    }
    if (h.mirrorTells) {
        std::vector<std::vector<uint8_t>> mirrored(records.begin(), records.begin() + kRecordsPerCluster);
        const std::vector<uint8_t> mirrorRuns(h.mirrorRuns.begin(), h.mirrorRuns.end());
        const uint64_t named = uint64_t{h.mirrorNamedRecords} * kRecordBytes;
        mirrored[0] = test::RecordBuilder()
                          .fileName(makeReference(5, 5), u"$MFT")
                          .nonResident(kAttrData, mirrorRuns, named, named)
                          .build();
        // Its initialised size: the attributes follow one another from the header's offset to $DATA's, which
        // lies in the first sector, before the bytes its fix-up covers.
        std::vector<uint8_t>& zero = mirrored[0];
        size_t at = le16(zero, 0x14);
        while (at + 64 <= 510 && le32(zero, at) != kAttrData && le32(zero, at + 4) != 0) at += le32(zero, at + 4);
        if (at + 64 <= 510 && le32(zero, at) == kAttrData) {
            const uint64_t written = uint64_t{h.mirrorWrittenRecords} * kRecordBytes;
            for (int b = 0; b < 8; ++b) zero[at + 56 + b] = static_cast<uint8_t>(written >> (8 * b));
        }
        for (uint64_t r = 0; r < kRecordsPerCluster; ++r)
            std::memcpy(volume.data() + kMirrorLcn * kClusterBytes + r * kRecordBytes, mirrored[r].data(), kRecordBytes);
    }
    if ((h.mode & kOnlyMirror) != 0) {
        for (uint64_t r = 0; r < kRecordsPerCluster; ++r)
            std::memcpy(volume.data() + kMirrorLcn * kClusterBytes + r * kRecordBytes, records[r].data(), kRecordBytes);
        std::fill_n(volume.begin() + static_cast<ptrdiff_t>(kMftLcn * kClusterBytes), kRecordBytes, uint8_t{0});
    }
    return volume;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Header header = readHeader(data, size);
    const size_t skip = std::min(size, kHeaderBytes);
    const std::vector<uint8_t>& image = makeVolume(header, data + skip, size - skip);
    NtfsVolume volume([&image](uint64_t offset, std::span<uint8_t> out) {
        if (offset > image.size() || out.size() > image.size() - offset) return int{kv::kErrorCrc};
        std::memcpy(out.data(), image.data() + offset, out.size());
        return 0;
    });
    if (volume.ReadBoot() != 0) std::abort();
    if (volume.LoadLayout() != 0) {
        if (isSound(header)) std::abort();  // a sound MFT, in one run or two, always loads
        return 0;
    }
    ScanHooks hooks;
    // Every folder line names a path below the root, within the bound a path is held to.
    hooks.folder = [](const std::string& path) {
        if (path.rfind("E\\", 0) != 0 || path.size() > FolderPaths::kMaxPathBytes) std::abort();
    };
    const ScanOutcome outcome = scanDeletedFiles(volume, "E", hooks);
    // Files whose records disagree are counted among the records that differ, and said.
    uint64_t disagreeing = 0;
    for (const FoundFile& f : outcome.files) disagreeing += f.recordsDisagree ? 1 : 0;
    if (disagreeing != outcome.disagreeing || outcome.disagreeing + outcome.toldApart > outcome.conflicting ||
        (outcome.result == 0 && disagreeing != 0))
        std::abort();
    for (const FoundFile& f : outcome.files) {
        if (f.folder.rfind("E", 0) != 0 || f.size == 0) std::abort();
        if (f.recordsDisagree) continue;  // its save is refused
        FileRecord rec;
        // On the volume the scan read, every file it listed is taken by its save, checked against the
        // scan's digest of its record: the walk and the save read the same record alike.
        const uint64_t reference = makeReference(f.record, f.sequence);
        const RecordDigest* listed = outcome.listed.find(reference);
        if (listed == nullptr || checkDeletedFile(volume, reference, f.size, listed, rec) != SameFile::Same) std::abort();
        uint64_t written = 0;
        const int rc = CopyFileData(volume, rec.data, f.size, [&](std::span<const uint8_t> bytes, uint64_t hole) {
            written += bytes.size() + hole;
            return 0;
        });
        // A copy that succeeds gives exactly the size: never padded, never cut.
        if (rc == 0 && written != f.size) std::abort();
        if (rc != 0 && rc != kLostRun && rc != kv::kErrorCrc && rc != kv::kReadError) std::abort();
    }
    // The quick scan of the same volume through the proven map: one listing for a record found at both its
    // places, and a file marked only where that holds.
    if (!volume.MapProven() || volume.SecondPlaces().empty()) return 0;
    const QuickOutcome quick = quickScanVolume(volume, image.size(), {});
    uint64_t marked = 0;
    for (const QuickFile& f : quick.files) {
        if (!f.recordsDisagree) continue;
        ++marked;
        if (!volume.SecondPlaceOf(f.number)) std::abort();
    }
    if (marked != quick.disagreeing || (quick.result == 0 && marked != 0)) std::abort();
    return 0;
}
