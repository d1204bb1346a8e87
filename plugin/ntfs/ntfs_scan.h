// The deleted-file scan of an NTFS volume: one pass over the MFT in large reads, every folder record kept
// for the paths, every deleted file record that still names its data kept; paths rebuilt after the pass.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ntfs/ntfs_digest.h"
#include "ntfs/ntfs_volume.h"

namespace kv::ntfs {

struct FoundFile {
    uint64_t record = 0;
    uint16_t sequence = 0;
    std::u16string name;
    std::string nameUtf8;
    std::string folder;  // without a closing backslash: "E", "E\Photos"
    uint64_t size = 0;
    int64_t created = 0;
    int64_t modified = 0;
    uint64_t firstLcn = 0;  // 0 for resident data
    // The record stands in two places, the copies differ and nothing on the volume tells which is newer: the
    // file is listed (as the map's copy describes it) and its save refused.
    bool recordsDisagree = false;
    bool resident = false;
    bool compressed = false;
    bool encrypted = false;
};

// What a save checks of a deleted file's record against what the scan listed: its sequence number, its
// flags, and its data (where it lies: runs or resident bytes; its sizes; compressed or encrypted), as the
// SHA-256 of those fields in one fixed encoding. Two records with one digest agree in every one of them,
// and the scan keeps 32 bytes a file however many runs or resident bytes the record holds.
using RecordDigest = Sha256Digest;
RecordDigest recordDigest(const FileRecord& record);

// The digest of each deleted file a scan listed, by its MFT reference: 40 bytes a file, kept once.
class ListedRecords {
public:
    // The walk adds records in rising record numbers, so the list stays sorted as it grows; one added out
    // of that order is put in its place.
    void add(uint64_t reference, const RecordDigest& digest);
    // The digest listed under `reference` (its record number and sequence number); null when none is.
    const RecordDigest* find(uint64_t reference) const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t reference = 0;
        RecordDigest digest{};
    };
    // By record number. In blocks rather than one array: the list grows to its size without being moved
    // and its pages touched again at each doubling.
    std::deque<Entry> entries_;
};

struct ScanHooks {
    std::function<void(uint64_t records)> progress;        // records walked since the last call
    std::function<void(const std::string& path)> folder;   // a folder record met, with its path so far
    std::function<void(uint64_t files)> fileCount;         // deleted files kept so far
    std::function<bool()> cancelled;                        // tested between reads
    std::function<void()> waitWhilePaused;                  // called between reads
};

struct ScanOutcome {
    int result = 0;            // 0; 102 cancelled; 3 some records could not be read; 1392 (else) two records of
                               // some files disagree; 2 or 1006 the medium went away
    uint64_t unreadable = 0;   // records whose read failed
    uint64_t damaged = 0;      // records whose fix-ups or header did not check out
    uint64_t conflicting = 0;  // records standing in two places (the copies of record 0 place them apart) that differ
    uint64_t toldApart = 0;    // of them, those the volume's evidence told apart (newerCopy)
    uint64_t alike = 0;        // of them, those alike in everything a save reads: one file, saved
    uint64_t disagreeing = 0;  // files listed with recordsDisagree
    std::vector<FoundFile> files;
    ListedRecords listed;      // the digest of each file's record as the walk read it
};

// Proves the MFT's map of an opened volume (NtfsVolume::ProveMftMap; its failure is the result, with
// nothing walked) and walks the whole MFT. The files found are returned whatever the result.
ScanOutcome scanDeletedFiles(NtfsVolume& volume, const std::string& root, const ScanHooks& hooks);

// What the two copies of a record that stands in two places (NtfsVolume::SecondPlaces) come to: one rule for
// the deleted-file and the quick scans, whatever each copy is (a deleted file, a file in use, a folder, an
// extension record, or no record stating that number at all).
enum class CopyVerdict {
    // One record: the copies are the same byte for byte, or only record 0's place holds a record stating the
    // number. Nothing to compare.
    Alone,
    // The copies differ, but in nothing a save reads (the fields recordDigest holds: a name, times, an LSN
    // differ): one file, described by the copy the clocks name newer, else by record 0's place's.
    AlikeForSave,
    // They differ where a save reads and the evidence names the newer one: the clocks, agreeing where both
    // speak; or the only copy that is a record stating its number; or (settleByClusters) the clusters.
    Decided,
    // They differ where a save reads and nothing decides: the clocks point opposite ways (never settled by
    // clusters), or neither speaks and the clusters tell nothing.
    Tie,
    // They differ where a save reads and neither clock speaks: the clusters other records name must weigh,
    // once the caller knows them (settleByClusters).
    Unclocked,
    // A copy or the extension records it names could not be read: record 0's place is read, as where no
    // second place is known.
    Unread,
};

struct RecordCopies {
    CopyVerdict verdict = CopyVerdict::Alone;
    NewerCopy read = NewerCopy::First;  // the copy that describes the file: First record 0's place's, Second the
                                        // second place's; Neither for a tie (or not yet, Unclocked)
    bool differ = false;                // a record stating the number stands at the second place, and the copies
                                        // differ
    bool stands[2] = {false, false};    // a good record stating its own number at record 0's place, at the second
    RecordCopy clocks[2];
    FileRecord files[2];  // each copy gathered where both stand and differ (Tie and Unclocked keep them)
};

// Reads record `number` at both its places and compares the copies (see CopyVerdict). 0, or a vanished
// source's code.
int compareCopies(NtfsVolume& volume, uint64_t number, RecordCopies& out);
// An Unclocked pair weighed by its clusters (NtfsVolume::CopyClaimed for each copy, `namedByAnother[k]` whether
// another record names copy k's clusters): Decided, or a Tie where the clusters tell nothing. Not `weighed`
// (its clusters could not all be held): a Tie.
void settleByClusters(NtfsVolume& volume, RecordCopies& pair, const bool namedByAnother[2], bool weighed);

// Why a save does not take a record.
enum class SameFile {
    Same,
    NotTheFile,         // in use again, a folder or an extension record, another sequence number or size
    ChangedSinceScan,   // still deleted with its sequence number, but rewritten since the scan listed it
    RecordsDisagree,    // the scan found two records of the file that differ, and nothing told which is newer
};
// The reason a save gives for the refusal ("changed since the scan"); empty for Same.
const char* sameFileReason(SameFile answer);

// Whether a record still holds the deleted file a scan found (same sequence number, not in use, no folder,
// a base record) and its data of `size` bytes; fills `file` when it does. With `listed` (the scan's
// recordDigest of it), the record must also be the one the scan listed, else ChangedSinceScan.
SameFile checkDeletedFile(NtfsVolume& volume, uint64_t reference, uint64_t size, const RecordDigest* listed,
                          FileRecord& file);
bool isSameDeletedFile(NtfsVolume& volume, uint64_t reference, uint64_t size, FileRecord& file);

}  // namespace kv::ntfs
