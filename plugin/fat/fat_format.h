// On-medium FAT structures (boot sector, FAT variants, directory and long-name entries) parsed from spans.
//
// Everything here is pure: it sees bytes, never a device, so tests and fuzzers feed it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kelvane/bytes.h"
#include "kelvane/codes.h"
#include "kelvane/fat_short_name.h"

namespace kv::fat {

// What sets FAT12, FAT16 and FAT32 apart. The volume classes differ only in the variant they hand the core.
struct FatVariant {
    int fileSystemType;        // 1 FAT12, 2 FAT16, 3 FAT32
    uint32_t entryBits;        // width of one FAT entry on the medium: 12, 16 or 32
    uint32_t entryMask;        // significant bits of an entry
    uint32_t badCluster;       // the bad-cluster mark; every value above it ends a chain
    uint32_t endOfChain;       // what a writer stores as end of chain
    uint64_t minClusters;      // cluster counts this variant accepts, inclusive
    uint64_t maxClusters;
    bool rootIsClusterChain;   // FAT32: the root directory is a chain from BPB_RootClus; else a fixed region
    bool highClusterWord;      // FAT32: DIR_FstClusHI holds the upper half of the first cluster
    // FAT12/16: BPB_FATSz16 alone is the FAT size (BPB_FATSz32 is a FAT32 field; on these volumes the bytes
    // hold the extended boot record), so a FATSz16 of 0 describes no volume.
    bool fatSize16Only;
    // FAT32: the root's "Recycled" and "System Volume Information" folders are the system's, not walked.
    bool skipsSystemFolders;
    // FAT12: the walk keeps an entry only for its own deleted mark, not for a free first cluster or a
    // deleted folder above it.
    bool keepsOwnMarkOnly;
    // FAT12/16: the recoverability estimate takes the clusters after the start as the file's, one run;
    // FAT32 judges by the medium (a run on memory cards, the chain on fixed disks).
    bool contiguousEstimate;
    // The estimate stops when the scan's cancel event is set (FAT16's does not look).
    bool estimateCancels;
    // The undelete's answers when a chain cluster is in use again, and when the entry is no longer deleted;
    // nothing is written in either case.
    int chainInUseAnswer;
    int entryNotDeletedAnswer;
    // FAT16: the undelete writes its "error %u - ..." lines to the debug output.
    bool undeleteDiagnostics;
    // FAT16: the quick scan knows a lost folder by four rules (see quick_scan.h), not by its "." entry
    // alone, and reads a lost folder's first cluster only (its chain is gone with its entry).
    bool fourLostFolderRules;
    // FAT12: the quick scan reads a lost folder on into the clusters after it while no entry ends it (its
    // chain went with its entry), as long as the next cluster is free or the FAT's link and reads as
    // folder entries (see quick_scan.h).
    bool readsLostFolderOn;
    // FAT12: a folder's progress report ("SPD") carries the folder's first sector.
    bool folderReportSector;
    // FAT12: below a lost folder, a deleted sub-folder's marker ends in "0" (as in the deleted-file walk);
    // FAT16 and FAT32 mark every sub-folder of a lost folder "1".
    bool quickScanMarksDeletedFolders;
};

// fsfat12's answer for an undelete whose entry is no longer deleted (ERROR_ACCESS_DENIED's value).
inline constexpr int kEntryNotDeleted = kErrorAccessDenied;

inline constexpr FatVariant kFat12Variant{1, 12, 0xFFF, 0xFF7, 0xFFF, 1, 4084, false, false,
                                          true, false, true, true, true, kWriteError, kEntryNotDeleted, false, false,
                                          true, true, true};
inline constexpr FatVariant kFat16Variant{2, 16, 0xFFFF, 0xFFF7, 0xFFFF, 4085, 65524, false, false,
                                          true, false, false, true, false, kWriteError, kInvalidParameter, true, true,
                                          false, false, false};
inline constexpr FatVariant kFat32Variant{3, 32, 0x0FFFFFFF, 0x0FFFFFF7, 0x0FFFFFFF, 65525, 0x0FFFFFF5, true, true,
                                          false, true, false, false, true, kInvalidParameter, kInvalidParameter, false, false,
                                          false, false, false};

inline constexpr size_t kBootSectorSize = 512;
inline constexpr size_t kBootFieldsSize = 90;  // the FAT32 boot-sector fields end at byte 90
inline constexpr size_t kDirEntrySize = 32;

// The boot-sector fields, loaded where they live.
struct BootSector {
    std::array<uint8_t, kBootFieldsSize> raw{};  // bytes 0-89 as read
    uint16_t bytesPerSector = 0;    // BPB_BytsPerSec
    uint8_t sectorsPerCluster = 0;  // BPB_SecPerClus
    uint16_t reservedSectors = 0;   // BPB_RsvdSecCnt
    uint8_t numFats = 0;            // BPB_NumFATs
    uint16_t rootEntryCount = 0;    // BPB_RootEntCnt
    uint16_t totalSectors16 = 0;    // BPB_TotSec16
    uint8_t media = 0;              // BPB_Media
    uint16_t fatSize16 = 0;         // BPB_FATSz16
    uint32_t hiddenSectors = 0;     // BPB_HiddSec
    uint32_t totalSectors32 = 0;    // BPB_TotSec32
    uint32_t fatSize32 = 0;         // BPB_FATSz32
    uint16_t extFlags = 0;          // BPB_ExtFlags
    uint32_t rootCluster = 0;       // BPB_RootClus
    uint16_t fsInfoSector = 0;      // BPB_FSInfo
    uint16_t backupBootSector = 0;  // BPB_BkBootSec
};

// The volume arithmetic that follows from a boot sector; every number is 64-bit.
struct VolumeLayout {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint64_t totalSectors = 0;
    uint64_t reservedSectors = 0;
    uint64_t numFats = 0;
    uint64_t fatSizeSectors = 0;
    uint64_t rootDirSectors = 0;      // size of the fixed root region (0 on FAT32)
    uint64_t firstRootDirSector = 0;  // start of the fixed root region
    uint64_t firstDataSector = 0;     // where cluster 2 begins
    uint64_t clusterCount = 0;        // usable clusters: numbers 2 .. clusterCount + 1
    uint32_t rootCluster = 0;         // FAT32 root directory's first cluster
    bool removable = false;           // media byte other than 0xF8
    // FAT32 may turn mirroring off and name the one FAT in use; the others may be stale then.
    uint64_t activeFat = 0;
    bool fatMirrored = true;
    uint64_t activeFatStart() const { return reservedSectors + activeFat * fatSizeSectors; }
    uint64_t bytesPerCluster() const { return uint64_t{bytesPerSector} * sectorsPerCluster; }
    // What the volume's clusters hold together: no file of it can be larger.
    uint64_t dataBytes() const { return clusterCount * bytesPerCluster(); }
    // What the clusters from `cluster` to the volume's end hold (0 for a cluster outside the volume).
    uint64_t bytesFromCluster(uint64_t cluster) const {
        return isValidCluster(cluster) ? (clusterCount + 2 - cluster) * bytesPerCluster() : 0;
    }
    bool isValidCluster(uint64_t cluster) const { return cluster >= 2 && cluster <= clusterCount + 1; }
};

// Loads the fields of a boot sector; false when fewer than 512 bytes were given.
bool loadBootSector(std::span<const uint8_t> sector, BootSector& out);

// Checks a boot sector for a volume of this variant and computes its layout. Answers 0, or 4 when the
// values cannot describe such a volume (sector size not 512/1024/2048/4096, sectors per cluster not a
// power of two up to 128, no FAT, FAT size 0, total sectors not above the overhead, a cluster count
// outside the variant's range).
int computeLayout(const BootSector& boot, const FatVariant& variant, VolumeLayout& out);

// One 32-byte directory entry, field by field.
struct DirEntry {
    std::array<uint8_t, 11> name{};  // DIR_Name as stored (0xE5 first byte when deleted)
    uint8_t attr = 0;                // DIR_Attr
    uint8_t ntRes = 0;               // DIR_NTRes
    uint8_t crtTimeTenth = 0;        // DIR_CrtTimeTenth
    uint16_t crtTime = 0;            // DIR_CrtTime
    uint16_t crtDate = 0;            // DIR_CrtDate
    uint16_t lstAccDate = 0;         // DIR_LstAccDate
    uint16_t fstClusHi = 0;          // DIR_FstClusHI
    uint16_t wrtTime = 0;            // DIR_WrtTime
    uint16_t wrtDate = 0;            // DIR_WrtDate
    uint16_t fstClusLo = 0;          // DIR_FstClusLO
    uint32_t fileSize = 0;           // DIR_FileSize
};

using kv::kAttrDirectory;  // the attribute bits and the deleted mark (kelvane/fat_short_name.h)
using kv::kAttrLongName;
using kv::kAttrVolumeId;
using kv::kDeletedMark;

// Parses one entry; the span holds at least 32 bytes.
DirEntry parseDirEntry(std::span<const uint8_t> entry);

// The first cluster an entry names. The high word counts only where the variant has one; it is taken
// unsigned, so a high word of 0x8000 or more gives a cluster beyond any volume, never a negative one.
inline uint64_t firstCluster(const DirEntry& entry, const FatVariant& variant) {
    const uint64_t high = variant.highClusterWord ? entry.fstClusHi : 0;
    return (high << 16) | entry.fstClusLo;
}

inline bool isDeleted(const DirEntry& entry) { return entry.name[0] == kDeletedMark; }
inline bool isFolder(const DirEntry& entry) { return (entry.attr & kAttrDirectory) != 0; }
inline bool isLongNameEntry(const DirEntry& entry) { return entry.attr == kAttrLongName; }
// "." or ".." (the two entries every subdirectory starts with).
bool isDotName(const std::array<uint8_t, 11>& name, int dots);

// The UTF-16 characters of one long-name entry: 13 units at bytes 1, 14 and 28, cut at the first 0x0000
// and without the trailing 0xFFFF padding.
std::u16string longNamePart(std::span<const uint8_t> entry);

// The display name of a short entry in UTF-8 (code page 437), as shortNameText forms it: "NAME.EXT", or
// "NAME" when the extension is blank (no final dot: a file is saved under the name it shows), with the
// lower-case marks of DIR_NTRes applied (0x08 the base, 0x10 the extension). A deleted entry's 0xE5 shows
// as '~'; a stored 0x05 stands for the character 0xE5.
std::string shortDisplayName(const std::array<uint8_t, 11>& name, uint8_t ntCase = 0);

// Whether the long-name entries that lie right before a short entry belong to it. `parts` holds the last
// `parts.size() / 32` of the `totalParts` entries gathered for the name, in the order they lie on the medium,
// and `shortEntry` the short entry's 32 bytes. They belong when each carries the short name's checksum and
// the live ones count down to 1, the first one marked last; a deleted short name has lost its first
// character, and deleted long-name entries their numbers, so for those the entries must agree with each
// other on a checksum that a legal first character gives, and a short name with an extension needs a
// long name with one (a name whose first entries were taken by a new file is only the name's start).
bool longNameBelongs(std::span<const uint8_t> parts, size_t totalParts, std::span<const uint8_t> shortEntry);

// Whether `cluster` reads as folder entries of this volume: at least one entry before the first whose
// first byte is 0, and every one of them a long-name entry (a sequence number of 1-20 or the deleted mark,
// type 0 and cluster 0) or a short entry whose name bytes a short name may hold, whose attribute has no
// reserved bit, whose first cluster is 0 or one of the volume and whose size fits the volume. File data
// seldom passes: text fails on its attribute bytes, binary data on its names.
bool readsAsFolderEntries(std::span<const uint8_t> cluster, const VolumeLayout& layout, const FatVariant& variant);

// Reads the FAT entry at `byteOffset` of a FAT region (a span from the region's start). FAT12 packs two
// entries in three bytes; the caller passes the byte at cluster * 3 / 2 and the cluster's parity.
uint32_t fatEntryValue(std::span<const uint8_t> bytes, size_t byteOffset, uint64_t cluster, const FatVariant& variant);

// Stores `value` in the FAT entry at `byteOffset` of a FAT region, as fatEntryValue reads it: a FAT12
// entry keeps its neighbour's half byte, a FAT32 entry the four reserved bits the medium had.
void setFatEntryValue(std::span<uint8_t> bytes, size_t byteOffset, uint64_t cluster, uint32_t value,
                      const FatVariant& variant);

// Byte position of cluster's entry from the start of the FAT.
inline uint64_t fatEntryByteOffset(uint64_t cluster, const FatVariant& variant) {
    return cluster * variant.entryBits / 8;
}

}  // namespace kv::fat
