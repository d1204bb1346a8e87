// The quick scan of an NTFS volume: every position of every cluster where a FILE record can begin is
// tested, wherever the record lies, so files are found by their own records when the MFT that listed
// them is gone (a quick format, a damaged $MFT). Each file is placed in a folder named after its parent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ntfs/ntfs_volume.h"

namespace kv::ntfs {

// One file found by its record.
struct QuickFile {
    uint64_t recordOffset = 0;   // byte offset of its FILE record on the volume
    std::u16string name;
    std::string nameUtf8;
    uint64_t parentRecord = 0;   // 0: the record names no parent
    FileData data;               // its unnamed $DATA as the record alone describes it
    uint64_t firstLcn = 0;       // the first run's cluster; 0 for resident data
    // One run on the volume that holds every byte of the file as written: the file may be copied as one
    // stretch from its first sector. Anything else is copied by following its record.
    bool plainRun = false;
    uint64_t number = 0;          // the record number it states (0: none)
    // It stands at one of two places of its record, the copies differ and nothing tells which is newer: the
    // one copy listed, its save refused.
    bool recordsDisagree = false;
};

// Whether the record at the start of `record` (fix-ups not applied) is a file worth listing: a good base
// record of a file (no folder) with an unnamed $DATA of at least one byte that the record itself places,
// and not one of the volume's own files. The record is read at the size its header states (bytes after it
// are not looked at; fewer bytes than that are no record), whatever the boot sector says. `record` is
// changed by the fix-ups.
bool readQuickRecord(std::span<uint8_t> record, const BootSector& boot, QuickFile& out);

// Reads the record at `byteOffset` of the volume at the size it states (at most to the volume's end) and
// tells through `kept` whether it is a file worth listing, as readQuickRecord does: what a save of a
// quick-found file reads, whatever size the boot sector gives records. 0, or the source's code when the
// record cannot be read.
int readQuickRecordAt(NtfsVolume& volume, uint64_t byteOffset, QuickFile& out, bool& kept);

// Tests every position of `chunk` that is a multiple of `step` from its start, each FILE record at the
// size it states; appends each file found, its recordOffset relative to the chunk's start.
// `firstUntested` gets the first position not tested (the chunk's end, or a record that runs past it).
void recogniseQuickRecords(std::span<const uint8_t> chunk, uint32_t step, const BootSector& boot,
                           std::vector<QuickFile>& out, size_t& firstUntested);

// The distance between tested positions: every sector start, for the records of a volume need not be of
// the size its boot sector states, and begin at cluster starts or, in a cluster that holds several, at
// every record size; never inside a sector.
uint32_t quickStep(const BootSector& boot);

struct QuickHooks {
    std::function<void(uint64_t clustersDone)> progress;  // after each chunk
    std::function<void(uint64_t files)> fileCount;        // after each file kept
    // Holds while the scan is paused; true when it must end (stopped or cancelled).
    std::function<bool()> shouldStop;
};

struct QuickOutcome {
    int result = 0;            // 0; 3 some clusters could not be read; 1392 (else) two records of some files
                               // disagree; 2 or 1006 the medium went away
    bool stopped = false;      // shouldStop ended the scan early
    uint64_t unreadableClusters = 0;
    uint64_t toldApart = 0;    // records found at either of their places, differing, told apart by the evidence
    uint64_t alike = 0;        // records whose two copies differ in nothing a save reads: listed once
    uint64_t disagreeing = 0;  // files listed with recordsDisagree
    std::vector<QuickFile> files;
};

// Searches the volume, from its first byte to its end or the medium's (`mediumBytes`, when known), in
// chunks of whole clusters of at most 4 MiB. A chunk that cannot be read is read again cluster by cluster.
// Where the volume's MFT map is proven (NtfsVolume::ProveMftMap) and a record stands in two places (see
// NtfsVolume::SecondPlaces), a file found at either place is judged by the deleted-file scan's rule
// (compareCopies): the copy that describes the record is listed once (nothing where it is no file the quick
// scan lists), and where nothing tells, one copy is listed with recordsDisagree.
QuickOutcome quickScanVolume(NtfsVolume& volume, std::optional<uint64_t> mediumBytes, const QuickHooks& hooks);

// The folder a quick-scan file is placed in: "Folder1" for the root's files and those that name no
// parent, else "Folder" and the parent's record number in lower-case hex.
std::string quickFolderName(uint64_t parentRecord);

}  // namespace kv::ntfs
