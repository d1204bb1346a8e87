// fsntfs's one file-system object: the NTFS volume on the medium the plug-in frame attached, the
// deleted-file scan with its reports to the engine, and the save of a found file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frame/copyout.h"
#include "frame/file_system.h"
#include "kelvane/plugin_api.h"
#include "kelvane/records.h"
#include "ntfs/ntfs_quick.h"
#include "ntfs/ntfs_scan.h"

namespace kv::ntfs {

class CNTFSFileSystem : public frame::CFileSystem {
public:
    CNTFSFileSystem();

    // Attaching: each starts from a clean state (volume, lists, callbacks, run state) and answers 0, the
    // open's code, 4 when the medium holds no NTFS volume or 3 when its MFT cannot be read. A drive
    // attached for a copy by sectors needs its boot sector only: a damaged MFT does not refuse it.
    int AttachDrive(int driveLetter, ReportCallback report);
    int AttachDriveForScan(int driveLetter, NtfsReportCallback report);
    int AttachImage(const std::string& imagePath, ReportCallback report);
    int AttachPartition(int diskNumber, uint64_t startSector, PartitionScanCallback report);

    // The frame's hooks.
    int ReadBootSector() override;
    int ScanDrive() override;
    uint32_t GetNumRootDirEntries() override { return 0; }
    uint32_t BytesPerSector() const override;
    bool ClusterFirstSector(uint64_t cluster, uint64_t& sector) const override;

    uint64_t GetMftRecordCount() const;
    // Carves the drive's volume (a refused boot sector: the whole medium) and sends the carved files.
    int SectorScan(int driveLetter, SectorScanCallback report);

    // Searches the whole drive for FILE records and hands the files over with "finished quick scan ntfs".
    int QuickScan(int driveLetter, QuickScanCallback report);
    // Copies `sizeBytes` from `startSector` of the attached volume to `targetPath`; with startKind
    // kStartIsFileRecord the sector holds the file's FILE record, whose runs the copy follows.
    int RecoverFromKnownCluster(const std::string& targetPath, uint32_t startKind, uint64_t startSector,
                                uint64_t sizeBytes);
    // Copies the deleted file with MFT reference `reference` to `targetPath`: exactly `sizeBytes` bytes.
    // Size 0 answers 0 at once and makes no target. A source that cannot be opened answers 101, or its
    // 2 or 1006 when it went away; a record that no longer holds the file, or that changed since the scan
    // listed it (its runs, sizes or flags rewritten in place), 101 before a target is made;
    // compressed or encrypted data, 50; a copy that fails keeps what it wrote (SaveToTarget's codes).
    int RecoverForPreview(uint64_t reference, const std::string& targetPath, int driveLetter,
                          const std::string& imagePath, uint64_t sizeBytes);

    // Copies a file of the drive (from cluster `start` with kind 1, from sector `start` with any other kind
    // but 2) into the private temporary folder, or takes the copy already there (kind 2), converts it,
    // reports the preview once and removes the copy: the preview's code, or the failure's.
    int RawFilePreview(uint64_t start, const char* tempPath, int startKind, int driveLetter, uint64_t sizeBytes,
                       PreviewCallback callback);

    // The share of a deleted file's clusters (MFT reference `reference`) that the $Bitmap shows free, with
    // the chain text "4"; 0, 101 when no MFT is attached, 102 when cancelled.
    int CheckCrossLinks(uint64_t reference, uint64_t sizeBytes, uint16_t* percentOut, std::string* chainTextOut,
                        uint64_t* sectorsOut);
    // Saves a file of a partition scan from its disk's partition: exactly its size (size 0: an empty
    // target). A partition that cannot be opened, or a record that no longer holds the file, answers 101;
    // a copy that fails leaves no target (SaveToTarget's codes, the source always there).
    int RecoverFilePhysical(const std::string& targetPath, const PartitionFileRecord* record);
    // RecoverForPreview with a UTF-16 target path.
    int RecoverUnicodeForPreview(uint64_t reference, const char16_t* targetPath, int driveLetter,
                                 const std::string& imagePath, uint64_t sizeBytes);

    NtfsVolume* Volume() { return m_pVolume.get(); }
    // The entries of the last drive scan until the engine takes them ("finished scan").
    std::vector<NtfsScanEntry>& Results() { return m_Results; }

private:
    // Leaves the medium (DeInitialise) when the scope ends, on every path.
    struct DetachOnExit {
        CNTFSFileSystem& fs;
        ~DetachOnExit() { fs.DeInitialise(); }
    };
    void Reset();
    // The attached medium as this library names it: its kind, letter, path or disk and partition, and size.
    std::string MediumName();
    // Proves the attached volume's MFT map, unless the attach took one proven before for the same volume,
    // and keeps it for the operations that follow: NtfsVolume::ProveMftMap's answer.
    int ProveMftMap();
    // Reads the boot sector and, when `withLayout`, the MFT's map: 0 or the failure's code.
    int OpenVolume(bool withLayout);
    // Opens a drive and reads its boot sector only (the MFT may be gone): 0 or the failure's code. The
    // caller leaves the drive (DetachOnExit) on every path.
    int OpenDriveBootSector(int driveLetter);
    // What becomes of a target whose copy failed after it was created.
    enum class FailedTarget {
        Keep,    // it keeps what was written before the failure
        Remove,  // nothing of it stays
    };
    // Every save of a file to a target: opens the target, lets `copy` fill it through its descriptor and
    // answers 0; 101, or 1006 when its device went away, for a target that cannot be created; 3 for a
    // failed read, or the read's 2 or 1006 when the source drive `sourceLetter` is gone (0: an image,
    // always there); 6 for a target that cannot take the bytes, or 1006 when its device went away.
    int SaveToTarget(const std::string& targetPath, char sourceLetter, FailedTarget failed,
                     const std::function<frame::CopyOutcome(int targetFd)>& copy);
    // Copies a file's data into a target: exactly sizeBytes, holes kept as holes.
    frame::CopyOutcome CopyFileToTarget(const FileData& data, uint64_t sizeBytes, int targetFd);
    std::string RootName() const;
    void ReportNtfs(NtfsScanReport& report);
    // Hands the scan's files to the callback the attach gave; each file's strings move into the entry made of
    // it, and `files` is let go before the engine copies the entries, so no file is held three times.
    void PostResults(std::vector<FoundFile> files);

    std::unique_ptr<NtfsVolume> m_pVolume;
    NtfsReportCallback m_pfnNtfsReport = nullptr;
    std::vector<NtfsScanEntry> m_Results;
    std::vector<NtfsQuickEntry> m_QuickEntries;  // the last quick scan's files until the engine copies them
    int m_nLayoutResult = 0;                      // what reading the MFT's map answered at the last attach
    // The last MFT map proven, with the volume it belongs to: a save after a scan reads every record where
    // the scan found it, without proving the map again. Kept across operations; taken only by an attach
    // of the same medium whose boot sector and record 0 read the same.
    std::shared_ptr<const ProvenMftMap> m_pProvenMap;
    bool m_bMapAdopted = false;  // the attached volume took m_pProvenMap
    // The deleted files the last scan listed, with the medium it scanned: the digest of each record as it
    // was listed (recordDigest) by its MFT reference. A save takes a record only while it is still the one
    // listed.
    struct ScanListing {
        std::string medium;
        ListedRecords byReference;
        std::unordered_set<uint64_t> disagreeing;  // the files whose two records nothing told apart
    };
    std::shared_ptr<const ScanListing> m_pListing;
    // How the last scan listed the record `reference` names on the attached medium; null when it did not.
    const RecordDigest* ListedAs(uint64_t reference);
    // The record the save of `reference` (`sizeBytes`) takes, checked against what the scan listed.
    SameFile CheckListedFile(uint64_t reference, uint64_t sizeBytes, FileRecord& file);
    // The records of the last quick scan whose two copies nothing told apart, by the sector the listed copy
    // begins at, with the medium it searched: their saves are refused.
    struct QuickDisagreeing {
        std::string medium;
        std::unordered_set<uint64_t> recordSectors;
    };
    std::shared_ptr<const QuickDisagreeing> m_pQuickDisagreeing;
    uint32_t m_nBytesPerSecWritten = 0;  // "BytesPerSec" as this library last wrote it
};

}  // namespace kv::ntfs
