// What the partition scan asks of a found file: how much of it the volume has not reused yet, and its
// save from the partition of a physical disk; and the save to a UTF-16 target path.
#include <algorithm>

#include "ntfs/ntfs_filesystem.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"
#include "platform/text.h"

namespace kv::ntfs {

int CNTFSFileSystem::CheckCrossLinks(uint64_t reference, uint64_t sizeBytes, uint16_t* percentOut,
                                     std::string* chainTextOut, uint64_t* sectorsOut) {
    if (percentOut == nullptr) return kInvalidParameter;
    if (!m_pVolume || m_nLayoutResult != 0) return kTargetNotOpened;
    // The record is read through the MFT's map by the number the scan reported, never from an address (a
    // proof that fails leaves it unfound).
    ProveMftMap();
    FileRecord file;
    if (CheckListedFile(reference, sizeBytes, file) != SameFile::Same) {
        // The record holds another file now, or none, or was rewritten since the scan: nothing of this one
        // can be counted on.
        *percentOut = 0;
    } else if (file.data.resident) {
        *percentOut = 100;  // the data lies in the record itself
    } else {
        // The share of the file's clusters the $Bitmap still shows free; a hole has no clusters to lose.
        uint64_t freeClusters = 0;
        uint64_t usedClusters = 0;
        for (const DataRun& run : file.data.runs) {
            if (CancelRequested()) return kCancelled;
            if (run.sparse) continue;
            for (uint64_t i = 0; i < run.clusterCount; ++i) {
                if (m_pVolume->IsClusterInUse(run.lcn + i)) ++usedClusters;
                else ++freeClusters;
            }
        }
        const uint64_t counted = freeClusters + usedClusters;
        *percentOut = static_cast<uint16_t>(counted == 0 ? 100 : freeClusters * 100 / counted);
    }
    // The chain text names the file system: the estimate of an NTFS file follows no FAT chain.
    if (chainTextOut != nullptr) *chainTextOut = std::to_string(kFsNtfs);
    const uint32_t sectorBytes = m_pVolume->Boot().bytesPerSector;
    if (sectorsOut != nullptr) *sectorsOut = sectorsFor(sizeBytes, sectorBytes);
    return 0;
}

int CNTFSFileSystem::RecoverFilePhysical(const std::string& targetPath, const PartitionFileRecord* record) {
    if (record == nullptr) return kInvalidParameter;
    const FindFileStruct& found = record->file;
    const int attached = AttachPartition(record->header.diskNumber, record->header.lba, nullptr);
    DetachOnExit detach{*this};
    if (attached != 0) return kTargetNotOpened;
    // A file of no bytes is saved as an empty file.
    if (found.ulFileSize == 0)
        return SaveToTarget(targetPath, 0, FailedTarget::Remove, [](int) { return frame::CopyOutcome{}; });
    // The record must still be the deleted file the partition scan listed before anything is created.
    if (const int rc = ProveMftMap(); platform::deviceGone(rc)) return kTargetNotOpened;
    FileRecord file;
    if (CheckListedFile(found.ulStartClustNo, found.ulFileSize, file) != SameFile::Same) return kTargetNotOpened;
    if (file.data.compressed || file.data.encrypted) return kNotDone;
    return SaveToTarget(targetPath, 0, FailedTarget::Remove,
                        [&](int fd) { return CopyFileToTarget(file.data, found.ulFileSize, fd); });
}

int CNTFSFileSystem::RecoverUnicodeForPreview(uint64_t reference, const char16_t* targetPath, int driveLetter,
                                              const std::string& imagePath, uint64_t sizeBytes) {
    if (targetPath == nullptr) return kInvalidParameter;
    return RecoverForPreview(reference, platform::utf16ToUtf8(targetPath), driveLetter, imagePath, sizeBytes);
}

}  // namespace kv::ntfs
