// The FAT volume model shared by fsfat32, fsfat16 and fsfat12: attachment to a medium, boot sector and
// layout, FAT entries and chains, and the records its scans hand to the engine. The deleted-file walk
// (fat_walk.h) and the quick scan (quick_scan.h) are objects of their own that live for one scan.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "carve/signature_db.h"
#include "fat/dir_entries.h"
#include "fat/fat_format.h"
#include "frame/file_system.h"
#include "kelvane/plugin_api.h"
#include "kelvane/records.h"

namespace kv::fat {

// The FAT core reads through the frame's source and sector cache.
using frame::CDiskSource;
using frame::CSectorBuffer;

// What the last deleted-file walk or quick scan kept; it stays until the next one starts.
struct ScanFindings {
    std::vector<FoundEntry> entries;  // in walk order; the quick scan's closing report hands this over
    int32_t fileCount = 0;            // kept entries that are not folders
    int32_t lostFolderCount = 0;      // lost folders the quick scan met; names the next "Folder<n>"
};

class CFATFileSystem : public frame::CFileSystem {
public:
    explicit CFATFileSystem(const FatVariant& variant);
    ~CFATFileSystem() override;

    // --- The volume operations each variant may refine.
    // Appends "- %u " for each cluster of the chain from `cluster`; 0 or a read error.
    virtual int ChainToText(uint64_t cluster, std::string* text);
    // The entry of `cluster` (masked to the variant's width): 0, 3, or 2/1006 when the medium went away.
    virtual int ReadFatEntry(uint64_t cluster, uint32_t* value);
    // Stores `value` in a free entry of every FAT copy: 0, 3 read error, 6 write error or an entry in use
    // (nothing is written then).
    int WriteFatEntry(uint64_t cluster, uint32_t value);
    // How much of a deleted file from `startCluster` of *sectorCount sectors is intact. This form (FAT12/16)
    // takes the clusters after the start as the file's: the first one in use, at i of n, gives
    // ceil(i x 100 / n) % and i clusters' sectors; none in use, 100 % and the count as given.
    virtual int EstimateRecoverability(uint64_t startCluster, uint64_t* sectorCount, uint16_t* percent,
                                       std::string* chainText);
    virtual uint64_t ClusterToSector(uint64_t cluster) const;
    virtual void ComputeLayout();
    // Checks the boot sector held in the cache; 0 or 4.
    virtual int ParseBootSector();
    uint32_t BytesPerSector() const override;
    bool ClusterFirstSector(uint64_t cluster, uint64_t& sector) const override;
    // Where a found file lies. A start cluster that the FAT shows free is a deleted file's: its data are
    // the free clusters from the start on, a cluster that another file holds now (or a bad one) passed
    // over, as the file's writer passed over the clusters in use then. A start cluster in use is a live
    // file's: its chain as the FAT keeps it. Clusters end with the volume, a chain at its end mark.
    int FoundFileRuns(uint64_t startCluster, uint64_t sizeBytes, std::vector<frame::SectorRun>& runs) override;
    // The size a directory entry's file is listed with: its own while the clusters from its start cluster
    // to the volume's end can hold it; past that, what the runs a save would copy (FoundFileRuns) hold.
    // An entry whose start cluster lies outside the volume keeps at most the volume's clusters.
    uint32_t EntrySize(const DirEntry& entry);

    uint32_t GetNumRootDirEntries() override;
    // The deleted-file scan of the attached volume.
    int ScanDrive() override;
    virtual int BuildScanResults();

    // Replaces the medium: the earlier source is closed, both caches start empty. Tests attach fakes here.
    void AttachSource(std::shared_ptr<CDiskSource> source) override;
    // Reads sector 0 and parses it: 0, 3 unreadable, 4 not a volume of this variant.
    int ReadBootSector() override;
    // Forgets what both caches hold (after the volume was written past them).
    void InvalidateCaches() {
        if (m_SectorBuffer) m_SectorBuffer->Invalidate();
        if (m_FatCache) m_FatCache->Invalidate();
    }
    // --- Lost folders, the recoverability estimate and lookup by path.
    // The quick scan of a drive letter: opens it, reads its boot sector and runs RunQuickScan.
    int QuickScan(int driveLetter, QuickScanCallback report);
    // The quick scan of the attached, parsed volume, reporting to `report`.
    int RunQuickScan(QuickScanCallback report);
    // The estimate of how much of a deleted file is intact, for the attached volume.
    int CheckCrossLinks(uint64_t startCluster, uint64_t sizeBytes, uint16_t folderFlag, uint16_t* percent,
                        std::string* chainText, uint64_t* sectorsOut);
    // Finds a file of a drive by its path and answers where its entry lies and its cluster chain.
    int GetClusterChain(int driveLetter, const std::string& path, uint64_t* entrySector, uint32_t* entryOffset,
                        std::string* chainText);
    // The same on the attached volume: 0 found or not found (outputs untouched then), else the read error.
    int FindFileByPath(const std::string& path, uint64_t* entrySector, uint32_t* entryOffset, std::string* chainText);
    int32_t LostFolderCount() const { return m_Findings.lostFolderCount; }

    // --- Signature carving (sector_scan.cpp).
    // The deep scan of a drive letter: its volume's data area, or the whole medium in 512-byte sectors when
    // its boot sector is refused. 0, 3 some sectors were passed over, 102, 2/1006 the drive went away, 8 no
    // signature database, or the open result.
    int SectorScan(int driveLetter, SectorScanCallback report);
    // The deep scan of `sectorCount` sectors of a physical disk from `firstSector` (absolute) on; carved
    // names are `partitionName` + "\" + "12.JPEG".
    int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint64_t sectorCount, const std::string& partitionName,
                           uint64_t firstSector, SectorScanCallback report);
    // The files the last carving found; they stay until the next one starts.
    const std::vector<CarvedFile>& CarvedFiles() const { return m_CarvedFiles; }

    // --- Records, and what the walk and the quick scan see of the frame.
    // Sends the entry `reader` holds, found in the folder `folderPath` at `sector`/`offset`: to the
    // partition-scan callback on a disk, else to the report callback.
    void ReportFoundFile(const EntryReader& reader, const std::string& folderPath, const std::u16string& pathUtf16,
                         const std::string& bitString, uint64_t sector, uint32_t offset);
    // Sends a progress step of the root ("KV_Progress_Step_Up"): 1 per entry, 0 at its end.
    void ReportStepUp(uint32_t value);
    using frame::CFileSystem::CancelRequested;
    using frame::CFileSystem::ReportEvent;
    using frame::CFileSystem::WaitWhilePaused;
    char DriveLetter() const { return m_cDriveLetter; }
    // The root folder's path: "E\" for a drive, the image file's name and "\" otherwise.
    std::string RootPathText() const;
    std::u16string RootPathUtf16() const;

    // --- State read by tests and by later operations.
    const VolumeLayout& Layout() const { return m_Layout; }
    const BootSector& Boot() const { return m_BootSector; }
    const FatVariant& Variant() const { return m_Variant; }
    const std::vector<FoundEntry>& KeptEntries() const { return m_Findings.entries; }
    int32_t KeptFileCount() const { return m_Findings.fileCount; }

    // The deepest folder level the walk enters; deeper trees are hostile or broken.
    static constexpr int kMaxFolderDepth = 128;
    // Long-name entries one name may have (20 x 13 = 260 characters); more is not a name.
    static constexpr int kMaxLongNameEntries = EntryReader::kMaxLongNameEntries;
    // FAT reads are tried this often before the read counts as failed.
    static constexpr int kFatReadAttempts = 3;

protected:
    void ResetScanState();
    // What every estimate starts with: its outputs checked, the list emptied and the clusters a file of
    // *sectorCount sectors takes; 0, 87, or 101 without a parsed volume.
    int BeginEstimate(const uint64_t* sectorCount, const uint16_t* percent, std::string* chainText,
                      uint64_t& clusterTotal);
    // The lookup's directory search (chain_lookup.cpp).
    struct PathMatch;
    int FindInDirectory(uint64_t directoryCluster, PathMatch& match);

    const FatVariant m_Variant;
    BootSector m_BootSector;
    VolumeLayout m_Layout;
    uint64_t m_uRootDirSector = 0;
    bool m_bRemovable = false;
    uint16_t m_wBytesPerSector = 0;
    std::unique_ptr<CSectorBuffer> m_FatCache;      // runs of FAT sectors, so a walk does not reread them
    std::shared_ptr<CDiskSource> m_FatSource;       // what the FAT cache reads, made at the first FAT lookup
    bool m_bBootParsed = false;

    // What the last walk or quick scan kept; each clears it when it starts, since the library stays loaded.
    ScanFindings m_Findings;

    // Carving state: the signatures of the running scan and the files carved by the last one.
    carve::SignatureList m_Signatures;
    std::vector<CarvedFile> m_CarvedFiles;
    int CarveAttached(uint64_t firstSector, uint64_t sectorCount, const std::string& namePrefix, bool physical);
    void ReportCarving(const char* kind, uint64_t value = 0);
};

}  // namespace kv::fat
