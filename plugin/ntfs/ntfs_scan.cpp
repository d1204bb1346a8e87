// The deleted-file scan over the MFT and the check that a found record is still the file it was.
#include "ntfs/ntfs_scan.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "kelvane/codes.h"
#include "platform/device_gone.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kv::ntfs {

namespace {

constexpr size_t kScanReadBytes = 1u << 20;

struct Candidate {
    FoundFile file;
    uint64_t parentReference = 0;
};

// A deleted file worth listing: a name, and data that says where its bytes are.
bool describe(const FileRecord& rec, Candidate& out) {
    if (!rec.data.present || rec.data.dataSize == 0) return false;
    if (!rec.data.resident && rec.data.runs.empty()) return false;
    FoundFile& f = out.file;
    f.record = rec.record;
    f.sequence = rec.header.sequence;
    f.size = rec.data.dataSize;
    if (const FileName* name = preferredName(rec.names)) {
        f.name = name->name;
        f.created = fileTimeToUnix(name->creationTime);
        f.modified = fileTimeToUnix(name->modificationTime);
        out.parentReference = name->parentReference;
    } else {
        // The name lay in an extension record that was wiped when the file was deleted; the data is still
        // there, so the file is listed by its record in the root.
        char text[32];
        std::snprintf(text, sizeof text, "Record%llx", static_cast<unsigned long long>(rec.record));
        f.name = platform::utf8ToUtf16(text);
        out.parentReference = makeReference(kRootRecord, 0);
    }
    f.nameUtf8 = platform::utf16ToUtf8(f.name);
    f.resident = rec.data.resident;
    f.compressed = rec.data.compressed;
    f.encrypted = rec.data.encrypted;
    if (!rec.data.resident) {
        const auto first = std::find_if(rec.data.runs.begin(), rec.data.runs.end(), [](const DataRun& r) { return !r.sparse; });
        f.firstLcn = first != rec.data.runs.end() ? first->lcn : 0;
    }
    return true;
}

// A record standing in two places whose copies differ and whose clocks told nothing: both copies gathered,
// weighed by their clusters once the walk has seen every other record's.
struct UndecidedRecord {
    uint64_t number = 0;
    FileRecord copies[2];  // at the map's place, at the second place
    bool weighed = false;  // its clusters are among the contested ones
};

RecordCopy copyOf(std::span<const uint8_t> bytes, const RecordHeader& header) {
    RecordCopy c;
    c.lsn = recordLsn(bytes);
    c.sequence = header.sequence;
    return c;
}

bool deletedFile(const RecordHeader& header) { return !header.inUse() && !header.isDirectory() && header.baseReference == 0; }

// Compares the two copies of every record that stands in two places. Identical copies are no conflict. A copy
// that is no good record stating its number loses to one that is; else the clocks decide (newerByClocks),
// and a record whose second place wins is read there from now on. What the clocks leave is returned, its
// copies' clusters added to `contested`. 0, or a vanished source's code.
int compareSecondPlaces(NtfsVolume& volume, const ScanHooks& hooks, ScanOutcome& outcome,
                        std::vector<UndecidedRecord>& undecided, ContestedClusters& contested) {
    const uint32_t recordBytes = volume.Boot().recordBytes;
    std::vector<uint8_t> atMap(recordBytes), atSecond(recordBytes);
    for (const SecondPlace& place : volume.SecondPlaces()) {
        for (uint64_t n = place.first; n < place.end; ++n) {
            if (hooks.cancelled && hooks.cancelled()) return 0;
            const int mapRead = volume.ReadMftRecords(n, 1, atMap);
            const int secondRead = volume.ReadSecondPlace(n, atSecond);
            if (platform::deviceGone(mapRead)) return mapRead;
            if (platform::deviceGone(secondRead)) return secondRead;
            if (mapRead != 0 || secondRead != 0 || atMap == atSecond) continue;
            RecordHeader headers[2];
            const bool stands[2] = {
                fixRecord(atMap, headers[0]) == RecordState::Good && witnessOfPlace(atMap, n) == PlaceWitness::Stands,
                fixRecord(atSecond, headers[1]) == RecordState::Good && witnessOfPlace(atSecond, n) == PlaceWitness::Stands};
            if (!stands[1]) continue;  // no second record there: the map's place holds the only one
            ++outcome.conflicting;
            NewerCopy newer = stands[0] ? newerByClocks(copyOf(atMap, headers[0]), copyOf(atSecond, headers[1]))
                                        : NewerCopy::Second;
            if (newer == NewerCopy::Neither) {
                UndecidedRecord u;
                u.number = n;
                if (volume.GatherFile(n, atMap, headers[0], u.copies[0]) != 0 ||
                    volume.GatherFile(n, atSecond, headers[1], u.copies[1]) != 0)
                    continue;  // counted, and the walk takes the map's place
                const size_t at = undecided.size() * 2;
                u.weighed = contested.Add(u.copies[0].data.runs, n, at) && contested.Add(u.copies[1].data.runs, n, at + 1);
                undecided.push_back(std::move(u));
                continue;
            }
            ++outcome.toldApart;
            if (newer == NewerCopy::Second) volume.TakeSecondPlace(n);
        }
    }
    return 0;
}

}  // namespace

ScanOutcome scanDeletedFiles(NtfsVolume& volume, const std::string& root, const ScanHooks& hooks) {
    ScanOutcome outcome;
    // The map is proven before the walk trusts it; a map with no sound start leaves nothing to walk.
    if (const int rc = volume.ProveMftMap(); rc != 0) {
        outcome.result = rc;
        return outcome;
    }
    outcome.unreadable = volume.MftRecordsMissing();  // records the MFT names where no sound map leads
    // Records in two places: compared before the walk, so the walk reads each where the evidence puts it and
    // learns which contested clusters other records name.
    std::vector<UndecidedRecord> undecided;
    ContestedClusters contested;
    if (const int rc = compareSecondPlaces(volume, hooks, outcome, undecided, contested); rc != 0) {
        outcome.result = rc;
        return outcome;
    }
    std::unordered_set<uint64_t> undecidedNumbers;
    for (const UndecidedRecord& u : undecided) undecidedNumbers.insert(u.number);
    std::vector<bool> claimed(undecided.size() * 2, false);
    const uint32_t recordBytes = volume.Boot().recordBytes;
    const uint64_t count = volume.MftRecordCount();
    const uint64_t perRead = std::max<uint64_t>(1, kScanReadBytes / recordBytes);
    FolderPaths folders(root);
    std::vector<Candidate> candidates;
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> one(recordBytes);
    std::vector<uint8_t> second(recordBytes);

    const auto visit = [&](uint64_t number, std::span<uint8_t> bytes) {
        // A record whose copy at its second place is the newer one is taken from there.
        if (volume.SecondPlaceTaken(number) && volume.ReadSecondPlace(number, second) == 0) bytes = second;
        RecordHeader header;
        const RecordState state = fixRecord(bytes, header);
        if (state != RecordState::Good) {
            if (state != RecordState::NotRecord) ++outcome.damaged;
            return;
        }
        // A record that states another number is not this one: a copy, or a record the map misplaces.
        if (witnessOfPlace(bytes, number) == PlaceWitness::Refutes) {
            ++outcome.damaged;
            return;
        }
        if (header.baseReference != 0) return;  // an extension record, read through its base
        if (header.isDirectory()) {
            // A large folder's index can crowd its name out of the base record into an extension record its
            // attribute list names: its names are gathered as a file's are.
            FileRecord folder;
            if (volume.GatherFile(number, bytes, header, folder) != 0) return;
            const FileName* name = preferredName(folder.names);
            if (name == nullptr) return;
            const std::string path = folders.add({number, header.sequence, header.inUse(), name->parentReference,
                                                  platform::utf16ToUtf8(name->name)});
            if (hooks.folder) hooks.folder(path);
            return;
        }
        if (header.inUse() || number < kFirstUserRecord || undecidedNumbers.count(number) != 0) return;
        FileRecord rec;
        if (volume.GatherFile(number, bytes, header, rec) != 0) return;
        if (!contested.Empty() && !rec.data.resident) contested.Claim(rec.data.runs, number, claimed);
        Candidate c;
        if (!describe(rec, c)) return;
        outcome.listed.add(makeReference(c.file.record, c.file.sequence), recordDigest(rec));
        candidates.push_back(std::move(c));
        if (hooks.fileCount) hooks.fileCount(candidates.size());
    };

    for (uint64_t first = 0, n = 0; first < count; first += n) {
        if (hooks.waitWhilePaused) hooks.waitWhilePaused();
        if (hooks.cancelled && hooks.cancelled()) {
            outcome.result = kCancelled;
            break;
        }
        n = volume.MftRecordsAlike(first, std::min(perRead, count - first));
        chunk.resize(static_cast<size_t>(n * recordBytes));
        const int rc = volume.ReadMftRecords(first, n, chunk);
        if (platform::deviceGone(rc)) {
            outcome.result = rc;
            break;
        }
        if (rc == 0) {
            for (uint64_t i = 0; i < n; ++i) visit(first + i, std::span(chunk).subspan(i * recordBytes, recordBytes));
        } else {
            // One bad sector in a read: every record of it alone, so the damage costs only its own records.
            for (uint64_t i = 0; i < n; ++i) {
                const int one_rc = volume.ReadMftRecords(first + i, 1, one);
                if (platform::deviceGone(one_rc)) {
                    outcome.result = one_rc;
                    break;
                }
                if (one_rc != 0) {
                    ++outcome.unreadable;
                    continue;
                }
                visit(first + i, one);
            }
            if (outcome.result != 0) break;
        }
        if (hooks.progress) hooks.progress(n);
    }
    // The records the clocks left: weighed by their clusters, now that every other record's are known.
    for (const UndecidedRecord& other : undecided)
        for (const FileRecord& copy : other.copies)
            if (!copy.data.resident) contested.Claim(copy.data.runs, other.number, claimed);
    for (size_t i = 0; i < undecided.size(); ++i) {
        UndecidedRecord& u = undecided[i];
        RecordCopy copies[2];  // no clock: they told nothing already
        for (size_t k = 0; k < 2; ++k) {
            const FileRecord& rec = u.copies[k];
            copies[k].claimed = u.weighed && volume.CopyClaimed(rec.data, rec.header.inUse(), claimed[i * 2 + k]);
        }
        const NewerCopy newer = u.weighed ? newerCopy(copies[0], copies[1]) : NewerCopy::Neither;
        if (newer != NewerCopy::Neither) ++outcome.toldApart;
        if (newer == NewerCopy::Second) volume.TakeSecondPlace(u.number);
        // The file as the newer copy describes it; where nothing told, as the map's copy does (else the second's),
        // marked so that its save is refused.
        const size_t order[2] = {newer == NewerCopy::Second ? 1u : 0u, newer == NewerCopy::Second ? 0u : 1u};
        for (size_t k : order) {
            const FileRecord& rec = u.copies[k];
            Candidate c;
            if (!deletedFile(rec.header) || u.number < kFirstUserRecord || !describe(rec, c)) {
                if (newer != NewerCopy::Neither) break;  // the newer copy is no deleted file
                continue;
            }
            outcome.listed.add(makeReference(c.file.record, c.file.sequence), recordDigest(rec));
            c.file.recordsDisagree = newer == NewerCopy::Neither;
            outcome.disagreeing += c.file.recordsDisagree ? 1 : 0;
            candidates.push_back(std::move(c));
            break;
        }
    }
    // Records not read leave the scan incomplete; records whose copies nothing told apart are said.
    if (outcome.result == 0 && outcome.unreadable != 0) outcome.result = kReadError;
    if (outcome.result == 0 && outcome.disagreeing != 0) outcome.result = kRecordsDisagree;
    if (outcome.conflicting != 0)
        platform::debugOutput("fsntfs: " + std::to_string(outcome.conflicting) +
                              " MFT records stand in two places the copies of record 0 name, and their copies differ: " +
                              std::to_string(outcome.toldApart) + " told apart by the volume's evidence; " +
                              std::to_string(outcome.disagreeing) +
                              " deleted files listed whose two records disagree (not saved)\n");

    outcome.files.reserve(candidates.size());
    for (Candidate& c : candidates) {
        c.file.folder = folders.folderOf(c.parentReference);
        outcome.files.push_back(std::move(c.file));
    }
    return outcome;
}

RecordDigest recordDigest(const FileRecord& record) {
    // Every field as 8 little-endian bytes in a fixed order, the counts of runs and of resident bytes before
    // them: no two records that differ in any field feed the same bytes.
    Sha256 digest;
    const FileData& d = record.data;
    digest.updateLe64(record.header.sequence);
    digest.updateLe64(record.header.flags);
    digest.updateLe64(uint64_t{d.present} | uint64_t{d.resident} << 1 | uint64_t{d.compressed} << 2 |
                      uint64_t{d.encrypted} << 3);
    digest.updateLe64(d.dataSize);
    digest.updateLe64(d.initializedSize);
    digest.updateLe64(d.runs.size());
    for (const DataRun& r : d.runs) {
        digest.updateLe64(r.vcn);
        digest.updateLe64(r.sparse ? 0 : r.lcn);
        digest.updateLe64(r.clusterCount);
        digest.updateLe64(r.sparse);
    }
    digest.updateLe64(d.value.size());
    digest.update(d.value);
    return digest.finish();
}

void ListedRecords::add(uint64_t reference, const RecordDigest& digest) {
    const auto before = [](const Entry& a, const Entry& b) { return recordOf(a.reference) < recordOf(b.reference); };
    const Entry entry{reference, digest};
    if (entries_.empty() || before(entries_.back(), entry)) entries_.push_back(entry);
    else entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, before), entry);
}

const RecordDigest* ListedRecords::find(uint64_t reference) const {
    const uint64_t number = recordOf(reference);
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), number,
                                     [](const Entry& e, uint64_t n) { return recordOf(e.reference) < n; });
    for (auto at = first; at != entries_.end() && recordOf(at->reference) == number; ++at)
        if (at->reference == reference) return &at->digest;
    return nullptr;
}

const char* sameFileReason(SameFile answer) {
    switch (answer) {
        case SameFile::Same: return "";
        case SameFile::NotTheFile: return "no longer the deleted file the scan listed";
        case SameFile::ChangedSinceScan: return "changed since the scan";
        case SameFile::RecordsDisagree: return "two records of the file disagree";
    }
    return "";
}

SameFile checkDeletedFile(NtfsVolume& volume, uint64_t reference, uint64_t size, const RecordDigest* listed,
                          FileRecord& file) {
    const uint64_t number = recordOf(reference);
    if (number < kFirstUserRecord) return SameFile::NotTheFile;
    std::vector<uint8_t> bytes;
    RecordHeader header;
    RecordState state = RecordState::NotRecord;
    if (volume.FindMftRecord(number, bytes, header, state) != 0 || state != RecordState::Good) return SameFile::NotTheFile;
    if (header.inUse() || header.isDirectory() || header.baseReference != 0) return SameFile::NotTheFile;
    if (sequenceOf(reference) != 0 && header.sequence != sequenceOf(reference)) return SameFile::NotTheFile;
    if (volume.GatherFile(number, bytes, header, file) != 0) return SameFile::NotTheFile;
    // Rewritten in place since the scan (its runs naming other clusters, its sizes, its flags): the bytes
    // it leads to now are not the file the user chose.
    if (listed != nullptr && recordDigest(file) != *listed) return SameFile::ChangedSinceScan;
    return file.data.present && file.data.dataSize == size ? SameFile::Same : SameFile::NotTheFile;
}

bool isSameDeletedFile(NtfsVolume& volume, uint64_t reference, uint64_t size, FileRecord& file) {
    return checkDeletedFile(volume, reference, size, nullptr, file) == SameFile::Same;
}

}  // namespace kv::ntfs
