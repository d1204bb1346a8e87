// The NTFS volume read through a sector source: boot sector, the MFT's extents, records by number,
// non-resident streams through their runs, the $Bitmap, and the data of one file gathered from its base
// record and the extension records its attribute list names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "ntfs/ntfs_format.h"

namespace kv::ntfs {

// Reads the volume: (byte offset, bytes), both whole sectors of the size the source was given -> 0 or a
// result code (2 and 1006: the medium went away).
using ByteReader = std::function<int(uint64_t byteOffset, std::span<uint8_t> out)>;

// Answers of the reads below besides the source's own codes.
inline constexpr int kLostRun = -1;  // a stream's bytes have no run on the volume (damaged run list)

// The data of one file: its unnamed $DATA gathered from every record that holds a piece of it.
struct FileData {
    bool present = false;
    bool resident = false;
    std::vector<uint8_t> value;  // resident data
    std::vector<DataRun> runs;   // non-resident data, in VCN order
    uint64_t dataSize = 0;
    uint64_t initializedSize = 0;
    bool compressed = false;
    bool encrypted = false;
};

// Where each MFT record lies, once proven for one volume: kept by the plug-in so that the saves after a scan
// read every record where the scan found it. `volume` names the volume: the medium as the caller knows it,
// and the boot sector and record 0 as read (a changed volume is another one).
// Records [first, end) of the MFT that stand, stating their own numbers, at a second place too: the mirror's
// copy of record 0 puts them from byte `byte` of the volume on, where the map in use puts them elsewhere.
struct SecondPlace {
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t byte = 0;
};

struct ProvenMftMap {
    std::string volume;
    std::vector<DataRun> map;
    uint64_t recordCount = 0;
    uint64_t missingRecords = 0;
    uint64_t conflictRecords = 0;
    uint64_t placeLcn = 0;
    std::vector<SecondPlace> secondPlaces;
    std::vector<uint64_t> secondTaken;  // the records read at their second place (sorted): the scan's choices
};

// One of the two copies of a record that stands in two places, as the rules that tell the newer one see it.
struct RecordCopy {
    uint64_t lsn = 0;          // the $LogFile sequence number of its last logged change (header offset 8); 0: none
    uint16_t sequence = 0;     // 0: none
    bool claimed = false;      // its data's clusters belong to something else (see NtfsVolume::CopyClaimed)
};
// The $LogFile sequence number a record's header states.
uint64_t recordLsn(std::span<const uint8_t> record);
enum class NewerCopy { First, Second, Neither };
// Which copy the volume's clocks say is newer: the LSN (both set and different: the higher), and the sequence
// number (both set and different: the one ahead, counting round from 65535 to 1, which skips 0). Where both
// clocks speak they must agree: a copy newer by one and older by the other was written by something that
// kept only one of them, and nothing on the volume says which; that is Neither.
NewerCopy newerByClocks(const RecordCopy& first, const RecordCopy& second);
// Whether either clock says anything of the pair (both copies set it, to different values): where one does
// and newerByClocks names no copy, the clocks point opposite ways.
bool clocksSpeak(const RecordCopy& first, const RecordCopy& second);
// The whole rule: the clocks (newerByClocks) first, since they are the volume's own record of which write
// came last; only where neither clock speaks, the clusters: a copy whose data clusters belong to something
// else (another record names them, or the $Bitmap marks them in use while the copy says its file is
// deleted) loses to one whose clusters do not. A claim is weaker evidence than a clock (a deleted file's
// clusters are taken again in the normal course), so it never overrides one. Neither where nothing tells.
NewerCopy newerCopy(const RecordCopy& first, const RecordCopy& second);

// Clusters named so far, as disjoint [first, end) stretches: whether a run names one of them again, in
// logarithmic time, so a run list of a million runs costs no more than its reads.
class NamedClusters {
public:
    bool Overlaps(const DataRun& run) const;
    void Add(const DataRun& run);

private:
    std::map<uint64_t, uint64_t> stretches_;  // first cluster -> past the last
};

// The clusters of the copies of records in two places that no clock told apart, each with its owner (an index
// the caller gives): which of them the data of other records names.
class ContestedClusters {
public:
    // The clusters of `owner`, a copy of record `record`; false (nothing taken) past kMaxStretches.
    bool Add(const std::vector<DataRun>& runs, uint64_t record, size_t owner);
    // Sets claimed[owner] for every owner of another record than `record` whose clusters `runs` name.
    void Claim(const std::vector<DataRun>& runs, uint64_t record, std::vector<bool>& claimed) const;
    bool Empty() const;
    static constexpr size_t kMaxStretches = 4096;

private:
    struct Stretch {
        uint64_t first, end, record;
        size_t owner;
    };
    std::vector<Stretch> stretches_;
    NamedClusters union_;  // all of them merged: most records touch none
};

// What the scan and the recovery need of one base record.
struct FileRecord {
    uint64_t record = 0;
    RecordHeader header;
    std::vector<FileName> names;
    FileData data;
};

class NtfsVolume {
public:
    explicit NtfsVolume(ByteReader reader) : read_(std::move(reader)) {}

    // Reads the first 512 bytes and checks them as an NTFS boot sector: 0, 4 when they are none, or the
    // source's code. The source takes the volume's sector size before LoadLayout.
    int ReadBoot();
    // Reads $MFT's record 0 where the boot sector puts it, or from the mirror when the bytes there are not
    // record 0, and maps the MFT's runs, extension records of a fragmented MFT included. The map is not
    // proven here (a save reads one record through it and checks that record's place); ProveMftMap proves
    // it for a scan. When `kept` names this volume as it reads now (see AdoptProvenMap), its map is taken
    // and nothing of the MFT is read past record 0, whatever its run count. The $Bitmap is read when a
    // cluster is first asked about. 0; 4 when no record 0 can be read; the source's code when a read fails.
    int LoadLayout(const ProvenMftMap* kept = nullptr, const std::string& medium = {});
    // Proves the map run by run, once after each LoadLayout. A run whose records stand at their own numbers
    // is kept, and only a kept run names clusters that a later run may not name again. A sparse run, a run
    // naming clusters a kept run named, or one whose sampled records state other numbers (or are no records
    // where the MFT's sizes say records were written past it) is placed by its own records: by the number
    // its first record (or the first of its second cluster) states, where that number puts it, so a run
    // misplaced by one too long before it still is read; else as far as its records follow one another at
    // their numbers from its start. What no run places is taken where the boot sector's place puts it, as
    // far as the records stand there. Records that were never written (past the smaller of the data and
    // initialised sizes) prove nothing either way. What is found nowhere stays a gap whose records the
    // walk counts as unreadable, and what the sizes name past the map counts as unread
    // (MftRecordsMissing). Whenever the mirror's copy of record 0 says anything else of the MFT (runs or
    // sizes) than the copy in use, its runs fill only the records that map does not place, as far as
    // their records state their own numbers there, and only below the mirror's initialised size (records
    // never written are not read). Where the mirror's copy puts records the map placed somewhere else and
    // records stating those numbers stand there too, the map's place is kept for them and that second place
    // is kept beside it (SecondPlaces): the scan compares the two copies and the volume's evidence decides
    // which is read (TakeSecondPlace). Where the copies tell different sizes, what either says was
    // written (below its initialised size too) and no map reaches counts as unread. 0; 4 when the records up to the $Bitmap's cannot be found; a vanished source's
    // code.
    int ProveMftMap();
    // The proven map under the name `medium` gives the volume (null before ProveMftMap succeeded), and
    // the adoption of one proven before: taken, and true, only when it names this volume as it reads now.
    std::shared_ptr<const ProvenMftMap> ProvenMap(const std::string& medium) const;
    bool AdoptProvenMap(const ProvenMftMap& proven, const std::string& medium);
    // Whether the map in use is proven: by ProveMftMap, or taken from one proven before.
    bool MapProven() const { return mapProven_; }

    const BootSector& Boot() const { return boot_; }
    uint64_t MftRecordCount() const { return recordCount_; }
    const std::vector<DataRun>& MftRuns() const { return mftRuns_; }
    // Records the MFT's own record names that no sound map reaches: the walk counts them as unreadable.
    uint64_t MftRecordsMissing() const { return missingRecords_; }
    // Records the mirror's copy of record 0 places elsewhere than the map in use, where records stating
    // those numbers stand too: the map's place is read unless the scan took the second one.
    uint64_t MftRecordsInConflict() const { return conflictRecords_; }
    // Those records' second places (in record order), and the byte offset of one record's second place or
    // of its place in the map in use (nullopt where there is none).
    const std::vector<SecondPlace>& SecondPlaces() const { return secondPlaces_; }
    std::optional<uint64_t> SecondPlaceOf(uint64_t record) const;
    std::optional<uint64_t> MapPlaceOf(uint64_t record) const;
    // Reads one record at its second place (fix-ups not applied): kLostRun when it has none.
    int ReadSecondPlace(uint64_t record, std::span<uint8_t> out);
    // From now on the record is read at its second place (FindMftRecord, and the saves that take the map).
    void TakeSecondPlace(uint64_t record);
    bool SecondPlaceTaken(uint64_t record) const;
    // Whether the clusters of a deleted copy's data are claimed on the volume: the $Bitmap marks one of them
    // in use (at most the volume's cluster count looked at; a cluster the $Bitmap says nothing about, or a
    // volume whose $Bitmap cannot be read, claims nothing).
    bool AnyClusterInUse(const std::vector<DataRun>& runs);
    // Whether a copy's data belongs to something else (RecordCopy::claimed): another record names its
    // clusters (`namedByAnother`), or the copy says its file is deleted (not `inUse`) while the $Bitmap marks
    // one of them in use. Resident data names no cluster and is never claimed.
    bool CopyClaimed(const FileData& data, bool inUse, bool namedByAnother);

    // The records from `first` (at least 1, at most `most`) that the map holds alike: all on the volume, or
    // all in a gap that no run holds, so that one read of them is not failed by a gap it crosses.
    uint64_t MftRecordsAlike(uint64_t first, uint64_t most) const;
    // Reads `count` consecutive records as they lie on the medium (fix-ups not applied).
    int ReadMftRecords(uint64_t first, uint64_t count, std::span<uint8_t> out);
    // One record with its fix-ups applied; `state` tells whether its bytes may be used. Bytes the map leads
    // to that are not that record (another number, or none) give way to the record at the boot sector's
    // place when it stands there, or through the mirror copy's map (a map not proven yet); else the state
    // is NotRecord.
    int FindMftRecord(uint64_t record, std::vector<uint8_t>& out, RecordHeader& header, RecordState& state);

    // Reads bytes [offset, offset + out.size()) of a stream through its runs; sparse runs read as zeros.
    // kLostRun when a byte has no run.
    int ReadAttributeData(const std::vector<DataRun>& runs, uint64_t offset, std::span<uint8_t> out);
    // Reads bytes at a byte offset of the volume.
    int ReadBytes(uint64_t byteOffset, std::span<uint8_t> out);

    // Whether the $Bitmap marks the cluster in use; a cluster it cannot say anything about counts as used.
    // The first call after LoadLayout reads the $Bitmap's record through the map in use.
    bool IsClusterInUse(uint64_t cluster);

    // Names and data of a base record (fixed, Good) and of the extension records its attribute list names.
    // Answers 0, or a read failure's code.
    int GatherFile(uint64_t record, std::span<const uint8_t> bytes, const RecordHeader& header, FileRecord& out);

    static constexpr size_t kMaxAttributeListBytes = 256u << 10;  // some 8000 entries
    static constexpr size_t kMaxExtensionRecords = 4096;

private:
    uint64_t RecordsCovered(const std::vector<DataRun>& runs) const;
    // What one copy of record 0 says of the MFT: its runs (extension records' included) and its sizes.
    struct MftDescription {
        std::vector<DataRun> runs;
        uint64_t namedRecords = 0;              // what the data and allocated sizes name; 0 says nothing
        uint64_t writtenRecords = UINT64_MAX;   // the records below the initialised size; UINT64_MAX unknown
        bool fromMirror = false;
        std::vector<uint8_t> raw;  // record 0 as read, before its fix-ups
        bool SaysTheSame(const MftDescription& o) const {
            return runs == o.runs && namedRecords == o.namedRecords && writtenRecords == o.writtenRecords;
        }
    };
    // A map proven from one description.
    struct MapProof {
        std::vector<DataRun> map;
        uint64_t recordCount = 0;
        uint64_t namedRecords = 0;     // what the description's sizes name
        uint64_t writtenRecords = UINT64_MAX;  // and say were written (UINT64_MAX: unknown)
        uint64_t missingRecords = 0;   // named past the map and found nowhere
        uint64_t conflictRecords = 0;  // records a second place claims too (kept where the first map put them)
    std::vector<SecondPlace> secondPlaces;
        uint64_t placeLcn = 0;         // where records the map does not hold are looked for
        bool usable = false;           // the map holds the system records up to the $Bitmap's
    };
    // Record 0 read at cluster `lcn` into out.raw: 0; 4 when the bytes there are no good record 0; a read's
    // code.
    int ReadMftRecordZero(uint64_t lcn, MftDescription& out);
    // What the record 0 in out.raw says: its runs (the extension records it names are read) and its sizes.
    // 0; 4 when it is no good record; a read's code.
    int DescribeMft(MftDescription& out);
    // Both of them for the mirror's copy of record 0; one that reads byte for byte as the copy in use is taken
    // as its description, with no read of the extension records.
    int DescribeMirrorCopy(MftDescription& out);
    void LoadBitmap();
    int ProveDescription(const MftDescription& described, MapProof& proof);
    // Fills what `proof` (the boot sector's copy's map) does not place from the mirror's copy's runs, as far
    // as their records stand there, and counts the records the mirror's copy places elsewhere where records
    // stating those numbers stand too. Only the records below the mirror's initialised size are read.
    // 0, or a vanished source's code.
    int FillFromMirror(const MftDescription& mirror, MapProof& proof);
    // Whether the records sampled in `run` (the first one in it and the last one written; for the first
    // run the system records the mirror holds too) stand at their numbers: 0 with `sound` set, or a
    // vanished source's code.
    int JudgeMftRun(const MftDescription& described, const DataRun& run, bool firstRun, bool& sound);
    // Places a run that was not judged sound where its own records put it (see ProveMftMap), appending
    // what it proves to `pieces`: 0, or a vanished source's code.
    int PlaceByOwnRecords(const MftDescription& described, const DataRun& run, uint64_t endVcn,
                          std::vector<DataRun>& pieces);
    // Maps clusters [vcnFirst, vcnEnd) of the MFT to the clusters from `lcnFirst` on as far as the records
    // there follow one another, each at its number, and appends that run to `map`; `foundEndVcn` is where
    // it ends (vcnFirst when nothing stands there). 0, or a vanished source's code.
    int MapWhereRecordsStand(uint64_t lcnFirst, uint64_t vcnFirst, uint64_t vcnEnd, std::vector<DataRun>& map,
                             uint64_t& foundEndVcn);
    // The record through the map the mirror's copy of record 0 gives, read once when the map in use (not
    // yet proven) and the boot sector's place both fail a record: 0 when it stands there, kLostRun when
    // not, or the source's code.
    int ReadRecordThroughMirrorMap(uint64_t record, std::span<uint8_t> out);
    // The record at the boot sector's place: 0, kLostRun when it lies past the volume, or the source's code.
    int ReadRecordAtPlace(uint64_t record, std::span<uint8_t> out);
    // `keepOverlaps`: runs of pieces that claim the same VCNs are all kept, in VCN order (the MFT's own,
    // which the proof places by their records).
    int ReadDataOf(uint64_t record, std::span<const uint8_t> bytes, const RecordHeader& header, FileRecord& out,
                   bool followList, bool keepOverlaps = false);

    ByteReader read_;
    BootSector boot_;
    uint64_t recordCount_ = 0;
    uint64_t missingRecords_ = 0;
    uint64_t conflictRecords_ = 0;
    std::vector<SecondPlace> secondPlaces_;
    std::vector<uint64_t> secondTaken_;  // sorted
    MftDescription described_;   // what the record 0 in use says
    uint64_t placeLcn_ = 0;       // where the MFT's records are looked for when the map fails
    std::vector<uint8_t> identity_;  // the boot sector and record 0 as LoadLayout read them
    bool mapProven_ = false;
    std::vector<DataRun> mirrorRuns_;  // the mirror copy's map, when it differs from the one in use
    bool mirrorTried_ = false;
    std::vector<DataRun> mftRuns_;
    bool bitmapLoaded_ = false;
    std::vector<DataRun> bitmapRuns_;
    uint64_t bitmapBytes_ = 0;
    // One window of the $Bitmap; the last one is kept, so the clusters of one file cost one read.
    std::vector<uint8_t> bitmapWindow_;
    uint64_t bitmapWindowStart_ = UINT64_MAX;  // first bitmap byte held
};

// Sorts runs by VCN and drops any that overlaps one before it: a damaged list never describes a byte twice.
void orderRuns(std::vector<DataRun>& runs);

// The bytes that `runs` (in VCN order) hold from VCN 0 up to their first gap, saturated; sparse runs count.
uint64_t bytesRunsHold(const std::vector<DataRun>& runs, uint64_t clusterBytes);

// A file's data from the pieces of its unnamed $DATA (sorted here by their first VCN): the first piece's
// flags, a resident value or the runs of every piece that lie on the volume, and a data size bounded by
// the first piece's allocated size and by bytesRunsHold of those runs, whatever the sizes say (0 when
// nothing of the stream is left). Not present when there are no pieces or the piece that carries the sizes
// is missing. With `keepOverlaps`, runs that claim VCNs another run claims are kept (in VCN order).
void dataFromPieces(std::vector<Attribute>& pieces, const BootSector& boot, FileData& data, bool keepOverlaps = false);

// Copies a file's data into `write` in pieces of at most `chunkBytes`: exactly `size` bytes, zeros for
// sparse runs and past the initialized size, never padded. `write` answers 0 or its own code; a hole
// (a zero piece) is passed with an empty span and its length, so the target can seek over it.
using PieceWriter = std::function<int(std::span<const uint8_t> bytes, uint64_t holeBytes)>;
int CopyFileData(NtfsVolume& volume, const FileData& data, uint64_t size, const PieceWriter& write,
                 const std::function<bool()>& cancelled = {});

}  // namespace kv::ntfs
