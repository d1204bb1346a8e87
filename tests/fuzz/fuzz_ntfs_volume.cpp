// Fuzzes the whole NTFS deleted-file scan and the save of what it finds, on an in-memory volume: a checked
// boot sector and an MFT record 0 that maps 64 records; the fuzzer writes records 1-63 (the harness gives
// each its own number and a valid update sequence, so the map is sound and the attribute walk is reached) and
// the data clusters behind them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvane/codes.h"
#include "ntfs/ntfs_scan.h"
#include "plugin/ntfs/ntfs_builder.h"

namespace {

using namespace kv::ntfs;

constexpr uint32_t kClusterBytes = 4096;
constexpr uint32_t kRecordBytes = 1024;
constexpr uint64_t kMftLcn = 4;
constexpr uint64_t kRecords = 64;
constexpr uint64_t kClusters = 256;

// One buffer for every run: a fresh megabyte each time costs more than the scan.
const std::vector<uint8_t>& makeVolume(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> volume(kClusters * kClusterBytes);
    std::fill(volume.begin(), volume.end(), uint8_t{0});
    const auto boot = test::bootSector(512, 8, kClusters * 8, kMftLcn);
    std::memcpy(volume.data(), boot.data(), boot.size());
    const auto mft = test::RecordBuilder()
                         .fileName(makeReference(5, 5), u"$MFT")
                         .nonResident(kAttrData, {0x11, kRecords * kRecordBytes / kClusterBytes, kMftLcn},
                                      kRecords * kRecordBytes, kRecords * kRecordBytes)
                         .build();
    const uint64_t mftOffset = kMftLcn * kClusterBytes;
    std::memcpy(volume.data() + mftOffset, mft.data(), mft.size());
    size_t used = 0;
    for (uint64_t r = 1; r < kRecords; ++r) {
        std::vector<uint8_t> record(kRecordBytes, 0);
        const size_t n = std::min<size_t>(kRecordBytes, size - used);
        std::memcpy(record.data(), data + used, n);
        used += n;
        std::memcpy(record.data(), "FILE", 4);
        // Each record states its own number, as an MFT's do, so the map proves sound through them.
        for (int b = 0; b < 4; ++b) record[0x2C + b] = static_cast<uint8_t>(r >> (8 * b));
        test::protectRecord(record, 0x0101);
        std::memcpy(volume.data() + mftOffset + r * kRecordBytes, record.data(), record.size());
    }
    const size_t dataStart = mftOffset + kRecords * kRecordBytes;
    std::memcpy(volume.data() + dataStart, data + used, std::min(size - used, volume.size() - dataStart));
    return volume;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t>& image = makeVolume(data, size);
    NtfsVolume volume([&image](uint64_t offset, std::span<uint8_t> out) {
        if (offset > image.size() || out.size() > image.size() - offset) return int{kv::kErrorCrc};
        std::memcpy(out.data(), image.data() + offset, out.size());
        return 0;
    });
    if (volume.ReadBoot() != 0 || volume.LoadLayout() != 0) std::abort();  // the harness's volume is sound
    ScanHooks hooks;
    // Every folder line names a path below the root, within the bound a path is held to.
    hooks.folder = [](const std::string& path) {
        if (path.rfind("E\\", 0) != 0 || path.size() > FolderPaths::kMaxPathBytes) std::abort();
    };
    const ScanOutcome outcome = scanDeletedFiles(volume, "E", hooks);
    for (const FoundFile& f : outcome.files) {
        if (f.folder.rfind("E", 0) != 0 || f.size == 0) std::abort();
        FileRecord rec;
        if (!isSameDeletedFile(volume, makeReference(f.record, f.sequence), f.size, rec)) std::abort();
        uint64_t written = 0;
        const int rc = CopyFileData(volume, rec.data, f.size, [&](std::span<const uint8_t> bytes, uint64_t hole) {
            written += bytes.size() + hole;
            return 0;
        });
        // A copy that succeeds gives exactly the size: never padded, never cut.
        if (rc == 0 && written != f.size) std::abort();
        if (rc != 0 && rc != kLostRun && rc != kv::kErrorCrc && rc != kv::kReadError) std::abort();
    }
    return 0;
}
