// The deleted-file walk of one scan: every directory from the root, keeping deleted entries, entries below a
// deleted folder and entries whose first cluster is free. It lives for one scan and sees the volume only
// through the FAT class's public face.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>

#include "fat/dir_entries.h"
#include "fat/fat_filesystem.h"

namespace kv::fat {

class FatWalk {
public:
    // Kept entries go to `findings`, which the caller emptied.
    FatWalk(CFATFileSystem& volume, ScanFindings& findings);

    // Walks the tree below `root`: 0, 3 when a folder could not be read (the others were still walked),
    // 102 cancelled, or 2/1006 when the medium went away.
    int Run(const FolderContext& root);

private:
    int ScanDirectory(const FolderContext& dir);
    int DirectoryReadFailed(const FolderContext& dir, int result);
    int ScanDirectoryBytes(const FolderContext& dir, std::span<const uint8_t> bytes, uint64_t firstSector,
                           bool firstOfSubdirectory, EntryStep& step);
    int ExamineFolderEntry(const FolderContext& dir, uint64_t sector, uint32_t offset);
    void KeepCurrentEntry(const FolderContext& dir, uint64_t sector, uint32_t offset);
    bool FirstClusterIsFree(uint64_t cluster);

    CFATFileSystem& m_Volume;
    const VolumeLayout& m_Layout;
    const FatVariant& m_Variant;
    ScanFindings& m_Findings;
    EntryReader m_Reader;
    std::unordered_set<uint64_t> m_VisitedDirClusters;  // every directory cluster read in this walk
    int m_nUnreadDirectories = 0;                        // folders passed over after a read error
};

}  // namespace kv::fat
