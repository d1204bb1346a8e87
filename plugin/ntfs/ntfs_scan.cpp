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

// A record standing in two places whose copies differ where a save reads and that the clocks did not decide:
// its copies kept, those that no clock speaks for weighed by their clusters once the walk has seen every other
// record's.
struct UndecidedRecord {
    uint64_t number = 0;
    RecordCopies pair;
    bool weighed = false;  // its clusters are among the contested ones
};

bool deletedFile(const RecordHeader& header) { return !header.inUse() && !header.isDirectory() && header.baseReference == 0; }

// Compares the two copies of every record that stands in two places (compareCopies): a record whose second
// place describes it is read there from now on; what the clocks leave is returned, the clusters of the
// copies no clock speaks for added to `contested`. 0, or a vanished source's code.
int compareSecondPlaces(NtfsVolume& volume, const ScanHooks& hooks, ScanOutcome& outcome,
                        std::vector<UndecidedRecord>& undecided, ContestedClusters& contested) {
    for (const SecondPlace& place : volume.SecondPlaces()) {
        for (uint64_t n = place.first; n < place.end; ++n) {
            if (hooks.cancelled && hooks.cancelled()) return 0;
            RecordCopies pair;
            if (const int rc = compareCopies(volume, n, pair); rc != 0) return rc;
            outcome.conflicting += pair.differ ? 1 : 0;
            switch (pair.verdict) {
                case CopyVerdict::Alone:
                case CopyVerdict::Unread: continue;
                case CopyVerdict::AlikeForSave: ++outcome.alike; break;
                case CopyVerdict::Decided: ++outcome.toldApart; break;
                case CopyVerdict::Tie:
                case CopyVerdict::Unclocked: {
                    UndecidedRecord u{n, std::move(pair), false};
                    if (u.pair.verdict == CopyVerdict::Unclocked) {
                        const size_t at = undecided.size() * 2;
                        u.weighed = contested.Add(u.pair.files[0].data.runs, n, at) &&
                                    contested.Add(u.pair.files[1].data.runs, n, at + 1);
                    }
                    undecided.push_back(std::move(u));
                    continue;
                }
            }
            if (pair.read == NewerCopy::Second) volume.TakeSecondPlace(n);
        }
    }
    return 0;
}

}  // namespace

int compareCopies(NtfsVolume& volume, uint64_t number, RecordCopies& out) {
    out = {};
    const uint32_t recordBytes = volume.Boot().recordBytes;
    std::vector<uint8_t> bytes[2] = {std::vector<uint8_t>(recordBytes), std::vector<uint8_t>(recordBytes)};
    const int reads[2] = {volume.ReadMftRecords(number, 1, bytes[0]), volume.ReadSecondPlace(number, bytes[1])};
    for (const int rc : reads)
        if (platform::deviceGone(rc)) return rc;
    if (reads[0] != 0 || reads[1] != 0) {
        out.verdict = CopyVerdict::Unread;
        return 0;
    }
    if (bytes[0] == bytes[1]) return 0;  // one record, Alone
    RecordHeader headers[2];
    for (size_t k = 0; k < 2; ++k) {
        out.stands[k] = fixRecord(bytes[k], headers[k]) == RecordState::Good &&
                        witnessOfPlace(bytes[k], number) == PlaceWitness::Stands;
        if (!out.stands[k]) continue;
        out.clocks[k].lsn = recordLsn(bytes[k]);
        out.clocks[k].sequence = headers[k].sequence;
    }
    // Only record 0's place holds the record: nothing to compare. Only the second does: that is the record.
    if (!out.stands[1]) return 0;
    out.differ = true;
    if (!out.stands[0]) {
        out.verdict = CopyVerdict::Decided;
        out.read = NewerCopy::Second;
        return 0;
    }
    for (size_t k = 0; k < 2; ++k) {
        const int rc = volume.GatherFile(number, bytes[k], headers[k], out.files[k]);
        if (platform::deviceGone(rc)) return rc;
        if (rc != 0) {
            out.verdict = CopyVerdict::Unread;
            return 0;
        }
    }
    const NewerCopy byClocks = newerByClocks(out.clocks[0], out.clocks[1]);
    // Copies alike in what a save reads give the same bytes whichever is read: one file, named as the newer.
    if (headers[0].baseReference == headers[1].baseReference &&
        recordDigest(out.files[0]) == recordDigest(out.files[1])) {
        out.verdict = CopyVerdict::AlikeForSave;
        out.read = byClocks == NewerCopy::Second ? NewerCopy::Second : NewerCopy::First;
        out.files[0] = {};
        out.files[1] = {};
        return 0;
    }
    if (byClocks != NewerCopy::Neither) {
        out.verdict = CopyVerdict::Decided;
        out.read = byClocks;
        out.files[0] = {};
        out.files[1] = {};
        return 0;
    }
    // Clocks that speak and still name no copy point opposite ways: a tie the clusters may not settle.
    out.verdict = clocksSpeak(out.clocks[0], out.clocks[1]) ? CopyVerdict::Tie : CopyVerdict::Unclocked;
    out.read = NewerCopy::Neither;
    return 0;
}

void settleByClusters(NtfsVolume& volume, RecordCopies& pair, const bool namedByAnother[2], bool weighed) {
    if (pair.verdict != CopyVerdict::Unclocked) return;
    RecordCopy copies[2] = {pair.clocks[0], pair.clocks[1]};
    for (size_t k = 0; k < 2; ++k) {
        const FileRecord& rec = pair.files[k];
        copies[k].claimed = weighed && volume.CopyClaimed(rec.data, rec.header.inUse(), namedByAnother[k]);
    }
    pair.read = weighed ? newerCopy(copies[0], copies[1]) : NewerCopy::Neither;
    pair.verdict = pair.read == NewerCopy::Neither ? CopyVerdict::Tie : CopyVerdict::Decided;
}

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
    // The records the clocks left: those no clock spoke for weighed by their clusters, now that every other
    // record's are known.
    for (const UndecidedRecord& other : undecided)
        for (const FileRecord& copy : other.pair.files)
            if (!copy.data.resident) contested.Claim(copy.data.runs, other.number, claimed);
    for (size_t i = 0; i < undecided.size(); ++i) {
        UndecidedRecord& u = undecided[i];
        const bool named[2] = {claimed[i * 2], claimed[i * 2 + 1]};
        settleByClusters(volume, u.pair, named, u.weighed);
        const NewerCopy newer = u.pair.read;
        if (newer != NewerCopy::Neither) ++outcome.toldApart;
        if (newer == NewerCopy::Second) volume.TakeSecondPlace(u.number);
        // The file as the newer copy describes it; where nothing told, as the map's copy does (else the second's),
        // marked so that its save is refused.
        const size_t order[2] = {newer == NewerCopy::Second ? 1u : 0u, newer == NewerCopy::Second ? 0u : 1u};
        for (size_t k : order) {
            const FileRecord& rec = u.pair.files[k];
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
                              std::to_string(outcome.alike) + " alike in what a save reads; " +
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
