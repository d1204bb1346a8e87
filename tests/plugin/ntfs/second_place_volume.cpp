/*
 * Builds a test NTFS image in which the head of the MFT has a second copy elsewhere on disk, and
 * the clusters after that copy hold unrelated bytes. makeSecondPlaceVolume formats the image, runs
 * ntfsTool on it, and scans its deleted files through a pread-backed NtfsVolume. It then copies
 * the MFT clusters up to the deleted file f2's record into the first free stretch after the MFT,
 * and points the record at the start of $MFTMirr at that copy. The returned SecondPlaceVolume
 * keeps these cluster numbers, which pointVictimAtLoose and setLsn use to patch the image further.
 */
#include "plugin/ntfs/second_place_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "kelvane/codes.h"
#include "plugin/ntfs/ntfs_image.h"

namespace kv::test {

using namespace kv::ntfs;

bool SecondPlaceVolume::pointVictimAtLoose() const { return pointDataAt(image, u"f2", looseLcn, victimClusters); }

// Writes lsn low byte first into the eight bytes starting 8 past offset, the LSN field of an NTFS
// record header.
void SecondPlaceVolume::setLsn(uint64_t offset, uint64_t lsn) const {
    std::vector<uint8_t> b(8);
    for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(lsn >> (8 * i));
    patchImage(image, offset + 8, b);
}

std::optional<SecondPlaceVolume> makeSecondPlaceVolume(const std::string& image) {
    SecondPlaceVolume v;
    v.image = image;
    if (!makeNtfs(image, 16u << 20)) return std::nullopt;
    if (ntfsTool(image, {"mkdir", "/E", "series", "/E", "6", "5000", "100", "sieve", "/E", "6", "2", "0"}) != 0)
        return std::nullopt;
    const int fd = ::open(image.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    // Closes fd on every return path, and is declared before volume so it outlives the reader
    // lambda that captures fd.
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    NtfsVolume volume([fd](uint64_t offset, std::span<uint8_t> out) {
        const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
        // A short or failed read is reported as kErrorCrc.
        return n == static_cast<ssize_t>(out.size()) ? 0 : kErrorCrc;
    });
    if (volume.ReadBoot() != 0 || volume.LoadLayout() != 0) return std::nullopt;
    v.boot = volume.Boot();
    const ScanOutcome sound = scanDeletedFiles(volume, "E", {});
    // Requiring a single MFT run lets one contiguous copy stand in for the whole MFT head.
    if (sound.result != 0 || volume.MftRuns().size() != 1) return std::nullopt;
    v.deletedFiles = sound.files.size();
    for (const FoundFile& f : sound.files) {
        if (f.nameUtf8 == "f2") v.victim = f;
        if (f.nameUtf8 == "f0") v.otherLcn = f.firstLcn;
    }
    if (v.victim.nameUtf8 != "f2" || v.victim.resident || v.otherLcn == 0) return std::nullopt;
    const BootSector& boot = v.boot;
    // The MFT's clusters up to the victim's record: the records past them stand nowhere else.
    const uint64_t mftClusters = std::min(volume.MftRuns()[0].clusterCount,
                                          (v.victim.record + 1) * boot.recordBytes / boot.clusterBytes + 1);
    // Rounds up, so a size of 5000 with 4096-byte clusters gives 2.
    v.victimClusters = (v.victim.size + boot.clusterBytes - 1) / boot.clusterBytes;
    // Free clusters that no listed file names: the copy, then room for other bytes.
    std::vector<DataRun> named;
    for (const FoundFile& f : sound.files) {
        FileRecord rec;
        if (isSameDeletedFile(volume, makeReference(f.record, f.sequence), f.size, rec))
            named.insert(named.end(), rec.data.runs.begin(), rec.data.runs.end());
    }
    const auto freeAt = [&](uint64_t c) {
        if (volume.IsClusterInUse(c)) return false;
        for (const DataRun& r : named)
            if (!r.sparse && c >= r.lcn && c - r.lcn < r.clusterCount) return false;
        return true;
    };
    const uint64_t want = mftClusters + v.victimClusters;
    uint64_t run = 0, end = boot.mftLcn + 1;
    // Scans forward from the cluster after mftLcn, resetting run on each used or named cluster,
    // and stops once run reaches want. That leaves end one past the stretch, hence copyLcn = end -
    // want.
    for (; end < boot.clusterCount && run < want; ++end) run = freeAt(end) ? run + 1 : 0;
    if (run != want) return std::nullopt;  // no free stretch for the MFT's copy
    v.copyLcn = end - want;
    v.looseLcn = v.copyLcn + mftClusters;
    patchImage(image, v.copyLcn * boot.clusterBytes,
               readImage(image, boot.mftLcn * boot.clusterBytes, mftClusters * boot.clusterBytes));
    // Gives the copy the first run's full cluster count, even though only mftClusters of them were
    // copied.
    if (!pointRecordDataAt(image, boot.mftMirrorLcn * boot.clusterBytes, boot.recordBytes, v.copyLcn,
                           volume.MftRuns()[0].clusterCount))
        return std::nullopt;
    // Other bytes in the loose clusters, which the $Bitmap shows free and no record names.
    v.otherBytes = patternBytes(static_cast<size_t>(v.victim.size), 4242);
    patchImage(image, v.looseLcn * boot.clusterBytes, v.otherBytes);
    // Built with a different seed from otherBytes.
    v.ownBytes = patternBytes(static_cast<size_t>(v.victim.size), 102);
    return v;
}

}  // namespace kv::test
