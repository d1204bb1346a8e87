// The FAT volume model shared by fsfat32, fsfat16 and fsfat12: attachment to a medium, boot sector and
// layout, FAT entries and chains, the deleted-file walk and the records it hands to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "carve/signature_db.h"
#include "fat/fat_format.h"
#include "frame/file_system.h"
#include "kelvane/plugin_api.h"
#include "kelvane/records.h"

namespace kv::fat {

// The FAT core reads through the frame's source and sector cache.
using frame::CDiskSource;
using frame::CSectorBuffer;

// The directory entry being examined, as loaded from the medium.
struct CurrentEntry : DirEntry {};

// The display form of a short name: its NAME.EXT with the lower-case marks of DIR_NTRes applied (0x08 the
// base, 0x10 the extension), so a name written as "inner.txt" shows so. The '~' of a deleted name stays.
std::string shortDisplayName(const std::array<uint8_t, 11>& name, bool folder, uint8_t ntCase);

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
    int32_t LostFolderCount() const { return m_nLostFolderCount; }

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

    // --- Directory entries and records.
    void LoadDirEntry(std::span<const uint8_t> entry);
    // Puts one long-name entry's characters in front of the pending long name.
    void AppendLongNamePart(std::span<const uint8_t> entry);
    void ClearLongName();
    std::string LongNameUtf8() const;
    // Sends a count ("No of Files"), a progress step ("KV_Progress_Step_Up") or the current entry.
    void ReportFoundFile(const std::string& kindOrPath, const std::u16string& pathUtf16,
                         const std::string& bitString, uint64_t sector, uint32_t value);

    // --- State read by tests and by later operations.
    const VolumeLayout& Layout() const { return m_Layout; }
    const BootSector& Boot() const { return m_BootSector; }
    const FatVariant& Variant() const { return m_Variant; }
    const std::vector<FoundEntry>& KeptEntries() const { return m_KeptEntries; }
    int32_t KeptFileCount() const { return m_nKeptFileCount; }

    // The deepest folder level the walk enters; deeper trees are hostile or broken.
    static constexpr int kMaxFolderDepth = 128;
    // Long-name entries one name may have (20 x 13 = 260 characters); more is not a name.
    static constexpr int kMaxLongNameEntries = 20;
    // FAT reads are tried this often before the read counts as failed.
    static constexpr int kFatReadAttempts = 3;

protected:
    struct DirectoryContext {
        uint64_t firstCluster = 0;       // 0: the fixed root region of FAT12/16
        std::string path;                // "E\DCIM\"
        std::u16string pathUtf16;
        std::string bitString;           // "1" at the root
        int depth = 0;
        bool isRoot() const { return bitString == "1"; }
    };
    enum class EntryStep { Next, EndOfDirectory };

    int ScanDirectory(const DirectoryContext& dir);
    int DirectoryReadFailed(const DirectoryContext& dir, int result);
    int ScanDirectoryBytes(const DirectoryContext& dir, std::span<const uint8_t> bytes, uint64_t firstSector,
                           bool firstOfSubdirectory, EntryStep& step);
    int ExamineFolderEntry(const DirectoryContext& dir, uint64_t sector, uint32_t offset);
    void KeepCurrentEntry(const DirectoryContext& dir, uint64_t sector, uint32_t offset);
    bool FirstClusterIsFree(uint64_t cluster);
    void ResetScanState();
    std::string RootPathText() const;
    // The quick scan's pieces (quick_scan.cpp) and the lookup's directory search (chain_lookup.cpp).
    // What every estimate starts with: its outputs checked, the list emptied and the clusters a file of
    // *sectorCount sectors takes; 0, 87, or 101 without a parsed volume.
    int BeginEstimate(const uint64_t* sectorCount, const uint16_t* percent, std::string* chainText,
                      uint64_t& clusterTotal);
    int ScanLostDirectory(const DirectoryContext& folder);
    int ScanLostEntries(const DirectoryContext& folder, std::span<const uint8_t> bytes, uint64_t firstSector,
                        bool checkDots, EntryStep& step);
    int ScanQuickBlock(uint64_t firstCluster, uint64_t clusterCount, bool& stopped);
    int WalkLostFolder(uint64_t cluster, bool extra = false);
    // In an "Extra" walk an entry counts only with a long name of characters 0x20-0x7F.
    bool ExtraWalkKeeps() const;
    bool QuickScanStopRequested();
    void ReportQuick(const char* kind, const char* subKind = "", const std::string& path = {}, uint32_t value = 0);
    struct PathMatch;
    int FindInDirectory(uint64_t directoryCluster, PathMatch& match);
    std::u16string RootPathUtf16() const;

    const FatVariant m_Variant;
    BootSector m_BootSector;
    VolumeLayout m_Layout;
    std::u16string m_wszLongName;        // pending long name, lossless
    int m_nLongNameEntries = 0;          // entries gathered for it
    bool m_bLongNameOverflow = false;    // more entries than a name may have: the name is dropped
    uint64_t m_uRootDirSector = 0;
    bool m_bRemovable = false;
    uint16_t m_wBytesPerSector = 0;
    CurrentEntry m_CurEntry;
    std::unique_ptr<CSectorBuffer> m_FatCache;      // runs of FAT sectors, so a walk does not reread them
    bool m_bBootParsed = false;

    // Per-scan state; ResetScanState clears it when a scan starts, since the library may stay loaded.
    std::vector<FoundEntry> m_KeptEntries;
    int32_t m_nKeptFileCount = 0;
    std::unordered_set<uint64_t> m_VisitedDirClusters;  // every directory cluster read in this walk
    int m_nUnreadDirectories = 0;                        // folders passed over after a read error

    // Quick-scan state, cleared when a quick scan starts.
    std::vector<bool> m_VisitedClusters;  // by cluster number: read as part of a folder in this quick scan
    int32_t m_nLostFolderCount = 0;       // names the next lost folder: "Folder<n>"
    uint32_t m_nQuickRange = 0;           // the range reported first, repeated by "disconnected"
    bool m_bQuickReadFailed = false;      // some clusters could not be read and were passed over
    bool m_bExtraWalk = false;            // an "Extra\Folder<n>" is being walked

    // Carving state: the signatures of the running scan and the files carved by the last one.
    carve::SignatureList m_Signatures;
    std::vector<CarvedFile> m_CarvedFiles;
    int CarveAttached(uint64_t firstSector, uint64_t sectorCount, const std::string& namePrefix, bool physical);
    void ReportCarving(const char* kind, uint64_t value = 0);
};

}  // namespace kv::fat
