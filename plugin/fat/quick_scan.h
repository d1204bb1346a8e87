// The quick scan for lost folders: the recogniser of which clusters of a block begin a folder, and the
// search of one quick scan over the data area.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fat/dir_entries.h"
#include "fat/fat_filesystem.h"

namespace kv::fat {

// The name field of a folder's "." entry: a dot and ten blanks.
inline constexpr std::array<uint8_t, 11> kDotEntryName = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// True when `cluster` begins with the name field of a "." entry (fewer than 11 bytes never do).
bool startsWithDotEntry(std::span<const uint8_t> cluster);

// What a cluster's first two entries make of it: no folder, a lost folder ("Folder<n>"), or one that only
// looks like folder data ("Extra\Folder<n>", whose entries count only with a plain long name).
enum class LostFolderKind { None, Folder, Extra };

// The four rules, the first that holds deciding (bytes from the cluster's start; fewer than 64 never hold):
//  1 a "." entry and a ".." entry: Folder;
//  2 the first entry an archive file (attribute 0x20) with high cluster word 0 and creation tenths <= 199;
//  3 the same with a name and attribute 0x01-0x03 or 0x20-0x23;
//  4 a long-name entry first (with a name) and a short entry second, high word 0, tenths <= 199: Extra.
LostFolderKind recogniseLostFolder(std::span<const uint8_t> cluster);

// Appends the index of every whole cluster of `block` (clusters of `bytesPerCluster` bytes, taken from
// the block's start) that begins with a "." entry. A tail shorter than a cluster is not a cluster.
void findDotClusters(std::span<const uint8_t> block, uint32_t bytesPerCluster, std::vector<uint64_t>& indexes);

// One quick scan of the attached, parsed volume: every cluster of the data area that begins a folder is
// taken as a lost folder, named "Folder<n>" (or "Extra\Folder<n>"), walked once with its sub-folders, and
// everything in it is kept. It lives for one scan and sees the volume only through the FAT class's public
// face.
class FatQuickScan {
public:
    // Kept entries go to `findings`, which the caller emptied; reports go to `report` (may be null).
    FatQuickScan(CFATFileSystem& volume, ScanFindings& findings, QuickScanCallback report);

    // The search, ending with the closing report: 0, 3 when some clusters were passed over (what was found
    // is still delivered), or 2/1006 when the medium went away ("disconnected", no closing report).
    int Run();

private:
    int ScanBlock(uint64_t firstCluster, uint64_t clusterCount, bool& stopped);
    int WalkLostFolder(uint64_t cluster, bool extra = false);
    int ScanLostDirectory(const FolderContext& folder);
    // The cluster a folder goes on in after `cluster` (0: it ends there): the FAT's link, or on a variant
    // that reads lost folders on, the free cluster after a lost folder's (`readOn` then). 0 or the read's
    // failure.
    int NextFolderCluster(const FolderContext& folder, uint64_t cluster, uint64_t& next, bool& readOn);
    int ScanLostEntries(const FolderContext& folder, std::span<const uint8_t> bytes, uint64_t firstSector,
                        bool checkDots, EntryStep& step);
    // In an "Extra" walk an entry counts only with a long name of characters 0x20-0x7F.
    bool ExtraWalkKeeps() const;
    bool StopRequested();
    bool MediumGone(int result) const;
    void Report(const char* kind, const char* subKind = "", const std::string& path = {}, uint32_t value = 0);

    CFATFileSystem& m_Volume;
    const VolumeLayout& m_Layout;
    const FatVariant& m_Variant;
    ScanFindings& m_Findings;
    QuickScanCallback m_pfnReport;
    EntryReader m_Reader;
    std::vector<bool> m_VisitedClusters;  // by cluster number: read as part of a folder in this scan
    uint32_t m_nRange = 0;                // the range reported first, repeated by "disconnected"
    bool m_bReadFailed = false;           // some clusters could not be read and were passed over
    bool m_bExtraWalk = false;            // an "Extra\Folder<n>" is being walked
};

}  // namespace kv::fat
