// Reading an NTFS volume: boot sector, MFT map, records, streams through their runs, the $Bitmap, and the
// gathering of one file's names and data.
#include "ntfs/ntfs_volume.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "platform/device_gone.h"

namespace kv::ntfs {

namespace {

constexpr size_t kReadPieceBytes = 1u << 20;  // the most one read asks of the source
constexpr size_t kBitmapWindowBytes = 1u << 20;

// The run that holds virtual cluster `vcn`, or null. Runs are in VCN order and do not overlap.
const DataRun* runAt(const std::vector<DataRun>& runs, uint64_t vcn) {
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn, [](uint64_t v, const DataRun& r) { return v < r.vcn; });
    if (it == runs.begin()) return nullptr;
    --it;
    return vcn - it->vcn < it->clusterCount ? &*it : nullptr;
}

// Bytes from `offset` to the end of the run that holds it, saturated: a sparse run may be longer than
// 64 bits of bytes.
uint64_t bytesLeftInRun(const DataRun& run, uint64_t offset, uint64_t clusterBytes) {
    const uint64_t clustersLeft = run.vcn + run.clusterCount - offset / clusterBytes;
    if (clustersLeft > UINT64_MAX / clusterBytes) return UINT64_MAX;
    return clustersLeft * clusterBytes - offset % clusterBytes;
}

}  // namespace

void orderRuns(std::vector<DataRun>& runs) {
    std::stable_sort(runs.begin(), runs.end(), [](const DataRun& a, const DataRun& b) { return a.vcn < b.vcn; });
    std::vector<DataRun> kept;
    uint64_t end = 0;
    for (const DataRun& r : runs) {
        if (!kept.empty() && r.vcn < end) continue;
        kept.push_back(r);
        end = r.vcn + r.clusterCount;
    }
    runs = std::move(kept);
}

namespace {

bool isUnnamedData(const Attribute& a) { return a.type == kAttrData && a.name.empty(); }

}  // namespace

int NtfsVolume::ReadBytes(uint64_t byteOffset, std::span<uint8_t> out) {
    const uint32_t sectorBytes = boot_.bytesPerSector != 0 ? boot_.bytesPerSector : 512;
    const uint64_t volumeBytes = boot_.totalSectors * sectorBytes;
    if (boot_.totalSectors != 0 && (byteOffset > volumeBytes || out.size() > volumeBytes - byteOffset))
        return kReadError;
    const uint64_t lead = byteOffset % sectorBytes;
    if (lead == 0 && out.size() % sectorBytes == 0) {
        for (size_t done = 0; done < out.size();) {
            const size_t piece = std::min(out.size() - done, kReadPieceBytes);
            if (const int rc = read_(byteOffset + done, out.subspan(done, piece)); rc != 0) return rc;
            done += piece;
        }
        return 0;
    }
    // Not on sector bounds: through a buffer of the sectors that hold the range.
    std::vector<uint8_t> sectors(sectorsFor(lead + out.size(), sectorBytes) * sectorBytes);
    if (const int rc = ReadBytes(byteOffset - lead, sectors); rc != 0) return rc;
    std::copy_n(sectors.begin() + static_cast<ptrdiff_t>(lead), out.size(), out.begin());
    return 0;
}

int NtfsVolume::ReadAttributeData(const std::vector<DataRun>& runs, uint64_t offset, std::span<uint8_t> out) {
    const uint64_t clusterBytes = boot_.clusterBytes;
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = offset + done;
        const DataRun* run = runAt(runs, at / clusterBytes);
        if (run == nullptr) return kLostRun;
        const uint64_t inRun = at - run->vcn * clusterBytes;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(out.size() - done, bytesLeftInRun(*run, at, clusterBytes)));
        auto piece = out.subspan(done, take);
        if (run->sparse) {
            std::fill(piece.begin(), piece.end(), uint8_t{0});
        } else if (const int rc = ReadBytes(run->lcn * clusterBytes + inRun, piece); rc != 0) {
            return rc;
        }
        done += take;
    }
    return 0;
}

int NtfsVolume::ReadBoot() {
    boot_ = {};
    recordCount_ = 0;
    missingRecords_ = 0;
    conflictRecords_ = 0;
    secondPlaces_.clear();
    secondTaken_.clear();
    mftRuns_.clear();
    bitmapRuns_.clear();
    bitmapBytes_ = 0;
    bitmapWindow_.clear();
    bitmapWindowStart_ = UINT64_MAX;
    identity_.clear();
    std::vector<uint8_t> sector(kBootSectorSize);
    if (const int rc = read_(0, sector); rc != 0) return rc;
    const auto boot = parseBootSector(sector);
    if (!boot) return kWrongFileSystem;
    boot_ = *boot;
    identity_ = std::move(sector);
    return 0;
}

int NtfsVolume::ReadMftRecordZero(uint64_t lcn, MftDescription& out) {
    out = {};
    out.fromMirror = lcn != boot_.mftLcn;
    std::vector<uint8_t> bytes(boot_.recordBytes);
    if (lcn >= boot_.clusterCount) return kWrongFileSystem;
    if (const int rc = ReadBytes(lcn * boot_.clusterBytes, bytes); rc != 0) return rc;
    out.raw = bytes;
    // Bytes that state another number are some other record, not the MFT's own.
    if (witnessOfPlace(bytes, kMftRecord) != PlaceWitness::Stands) return kWrongFileSystem;
    RecordHeader header;
    if (fixRecord(bytes, header) != RecordState::Good) return kWrongFileSystem;
    return 0;
}

int NtfsVolume::DescribeMft(MftDescription& out) {
    std::vector<uint8_t> bytes = out.raw;
    RecordHeader header;
    if (fixRecord(bytes, header) != RecordState::Good) return kWrongFileSystem;

    // The base record's own runs first: they hold the extension records of a fragmented MFT.
    std::vector<Attribute> attrs;
    walkAttributes(bytes, header, attrs);
    const uint64_t volumeRecords = boot_.totalSectors * boot_.bytesPerSector / boot_.recordBytes;
    std::vector<DataRun> baseRuns;
    for (const Attribute& a : attrs) {
        if (isUnnamedData(a) && a.nonResident && a.lowestVcn == 0) {
            decodeRuns(a.runList, 0, boot_.clusterCount, baseRuns);
            // Sizes that name more records than the volume holds say nothing of the MFT: the runs and the
            // records decide alone. So do sizes that leave out the system records every MFT holds.
            out.namedRecords = std::min(a.dataSize, a.allocatedSize) / boot_.recordBytes;
            if (out.namedRecords > volumeRecords) out.namedRecords = 0;
            out.writtenRecords = std::min({a.dataSize, a.allocatedSize, a.initializedSize}) / boot_.recordBytes;
            if (out.writtenRecords > volumeRecords || out.writtenRecords < kFirstUserRecord) out.writtenRecords = UINT64_MAX;
            break;
        }
    }
    orderRuns(baseRuns);
    // The extension records are read through the base record's runs; the map in use stays as it was.
    std::swap(mftRuns_, baseRuns);
    const uint64_t keptCount = recordCount_;
    recordCount_ = RecordsCovered(mftRuns_);
    // A piece one cluster too long may claim the first VCNs of the next piece: the proof places both.
    FileRecord mft;
    mft.record = kMftRecord;
    mft.header = header;
    const int gathered = ReadDataOf(kMftRecord, bytes, header, mft, true, true);
    std::swap(mftRuns_, baseRuns);
    recordCount_ = keptCount;
    if (gathered != 0) return gathered;
    if (mft.data.present && !mft.data.resident) out.runs = std::move(mft.data.runs);
    return 0;
}

int NtfsVolume::DescribeMirrorCopy(MftDescription& out) {
    const int read = ReadMftRecordZero(boot_.mftMirrorLcn, out);
    if (read != 0) return read;
    // A copy that reads byte for byte as the one in use says the same: its extension records are not read.
    if (out.raw == described_.raw) {
        out = described_;
        return 0;
    }
    return DescribeMft(out);
}

int NtfsVolume::LoadLayout(const ProvenMftMap* kept, const std::string& medium) {
    if (boot_.clusterBytes == 0) return kWrongFileSystem;
    mftRuns_.clear();
    recordCount_ = 0;
    missingRecords_ = 0;
    conflictRecords_ = 0;
    secondPlaces_.clear();
    secondTaken_.clear();
    described_ = {};
    placeLcn_ = boot_.mftLcn;
    mapProven_ = false;
    mirrorRuns_.clear();
    mirrorTried_ = false;
    bitmapLoaded_ = false;
    bitmapRuns_.clear();
    bitmapBytes_ = 0;
    bitmapWindow_.clear();
    bitmapWindowStart_ = UINT64_MAX;
    // Record 0 as the boot sector places it; the mirror holds the first records again for when it is
    // damaged, or when the boot sector's cluster holds something else.
    int described = kWrongFileSystem;
    identity_.resize(std::min<size_t>(identity_.size(), kBootSectorSize));
    for (const uint64_t lcn : {boot_.mftLcn, boot_.mftMirrorLcn}) {
        described = ReadMftRecordZero(lcn, described_);
        // What was read of each copy names the volume together with its boot sector.
        identity_.insert(identity_.end(), described_.raw.begin(), described_.raw.end());
        identity_.push_back(static_cast<uint8_t>(described == 0));
        if (described == 0 || platform::deviceGone(described)) break;
    }
    // A map proven on this volume as it reads now is taken as it is: nothing more of the MFT is read.
    if (described == 0 && kept != nullptr && AdoptProvenMap(*kept, medium)) return 0;
    if (described == 0) described = DescribeMft(described_);
    if (described != 0) {
        described_ = {};
        return described == kReadError ? int{kWrongFileSystem} : described;
    }
    mftRuns_ = described_.runs;
    recordCount_ = RecordsCovered(mftRuns_);
    return 0;
}

void NtfsVolume::LoadBitmap() {
    // Read once for each layout; without it every cluster counts as in use.
    bitmapLoaded_ = true;
    std::vector<uint8_t> bitmap;
    RecordHeader header;
    RecordState bitmapState = RecordState::NotRecord;
    if (FindMftRecord(kBitmapRecord, bitmap, header, bitmapState) != 0 || bitmapState != RecordState::Good) return;
    FileRecord file;
    if (GatherFile(kBitmapRecord, bitmap, header, file) == 0 && file.data.present && !file.data.resident) {
        bitmapRuns_ = file.data.runs;
        bitmapBytes_ = std::min(file.data.dataSize, file.data.initializedSize);
    }
}

namespace {

uint64_t ceilDiv(uint64_t value, uint64_t by) { return value / by + (value % by != 0 ? 1 : 0); }

// value * by, saturated.
uint64_t timesSaturated(uint64_t value, uint64_t by) { return by != 0 && value > UINT64_MAX / by ? UINT64_MAX : value * by; }

}  // namespace

bool NamedClusters::Overlaps(const DataRun& run) const {
    const uint64_t first = run.lcn, end = run.lcn + run.clusterCount;
    const auto after = stretches_.upper_bound(first);
    if (after != stretches_.end() && after->first < end) return true;
    return after != stretches_.begin() && std::prev(after)->second > first;
}

void NamedClusters::Add(const DataRun& run) {
    uint64_t first = run.lcn, end = run.lcn + run.clusterCount;
    auto at = stretches_.upper_bound(first);
    if (at != stretches_.begin() && std::prev(at)->second >= first) {
        --at;
        first = at->first;
        end = std::max(end, at->second);
        at = stretches_.erase(at);
    }
    for (; at != stretches_.end() && at->first <= end; at = stretches_.erase(at)) end = std::max(end, at->second);
    stretches_.emplace(first, end);
}

int NtfsVolume::ProveMftMap() {
    if (mapProven_) return 0;
    if (boot_.clusterBytes == 0 || boot_.recordBytes == 0) return kWrongFileSystem;
    MapProof proof;
    if (const int rc = ProveDescription(described_, proof); rc != 0) return rc;
    // Either copy of record 0 may lie. The boot sector's copy is believed run by run wherever its records
    // prove it; the mirror's copy, when it says anything else of the MFT, only fills what that map does not
    // prove, under the same proof, and never takes a record's place from it.
    if (!described_.fromMirror && boot_.mftMirrorLcn != boot_.mftLcn) {
        MftDescription mirror;
        const int described = DescribeMirrorCopy(mirror);
        if (platform::deviceGone(described)) return described;
        if (described == 0 && !mirror.SaysTheSame(described_))
            if (const int rc = FillFromMirror(mirror, proof); rc != 0) return rc;
    }
    if (!proof.usable) {
        mftRuns_.clear();
        recordCount_ = 0;
        missingRecords_ = 0;
        conflictRecords_ = 0;
        secondPlaces_.clear();
        return kWrongFileSystem;
    }
    mftRuns_ = std::move(proof.map);
    recordCount_ = proof.recordCount;
    missingRecords_ = proof.missingRecords;
    conflictRecords_ = proof.conflictRecords;
    secondPlaces_ = std::move(proof.secondPlaces);
    secondTaken_.clear();
    placeLcn_ = proof.placeLcn;
    mapProven_ = true;
    return 0;
}

int NtfsVolume::FillFromMirror(const MftDescription& mirror, MapProof& proof) {
    const uint64_t clusterBytes = boot_.clusterBytes;
    const uint64_t recordBytes = boot_.recordBytes;
    const uint64_t volumeClusters = boot_.clusterCount;
    // Records past the mirror's initialised size were never written: they prove nothing and are not read,
    // so a copy that names every cluster as MFT costs no more than the MFT's own records.
    const uint64_t written = mirror.writtenRecords;
    const uint64_t writtenVcn =
        written == UINT64_MAX ? UINT64_MAX : ceilDiv(timesSaturated(written, recordBytes), clusterBytes);
    // What the boot sector's copy proves (its runs that are not sparse) and what the mirror's has filled
    // so far, by first VCN: disjoint, the first place met keeps a record.
    std::map<uint64_t, DataRun> placed;
    for (const DataRun& r : proof.map)
        if (!r.sparse) placed.emplace(r.vcn, r);
    const auto placedAt = [&placed](uint64_t vcn) -> const DataRun* {
        auto it = placed.upper_bound(vcn);
        if (it == placed.begin()) return nullptr;
        --it;
        return vcn - it->second.vcn < it->second.clusterCount ? &it->second : nullptr;
    };
    std::vector<uint8_t> bytes(recordBytes);
    // Whether the record `n` the mirror's run puts at `lcnFirst` (for VCN `vcnFirst`) stands there: states
    // its own number, or (`blankToo`) is a format's blank.
    const auto stands = [&](uint64_t lcnFirst, uint64_t vcnFirst, uint64_t n, bool blankToo, bool& standing) {
        standing = false;
        const uint64_t at = timesSaturated(lcnFirst, clusterBytes) + (n * recordBytes - vcnFirst * clusterBytes);
        const int rc = ReadBytes(at, bytes);
        if (platform::deviceGone(rc)) return rc;
        standing = rc == 0 && (blankToo ? isRecordAtItsPlace(bytes, n) : witnessOfPlace(bytes, n) == PlaceWitness::Stands);
        return 0;
    };
    std::set<uint64_t> fromMirror;  // the first VCNs of what the mirror's copy filled
    std::vector<DataRun> filled;
    for (const DataRun& run : mirror.runs) {
        if (run.sparse || run.vcn >= volumeClusters || run.lcn >= volumeClusters) continue;
        const uint64_t end = std::min({run.vcn + std::min(run.clusterCount, volumeClusters - run.vcn),
                                       run.vcn + (volumeClusters - run.lcn), writtenVcn});
        for (uint64_t vcn = run.vcn; vcn < end;) {
            const DataRun* there = placedAt(vcn);
            uint64_t stop = end;
            if (there != nullptr) {
                stop = std::min(end, there->vcn + there->clusterCount);
            } else if (const auto next = placed.upper_bound(vcn); next != placed.end()) {
                stop = std::min(end, next->first);
            }
            const uint64_t lcn = run.lcn + (vcn - run.vcn);
            const uint64_t first = ceilDiv(timesSaturated(vcn, clusterBytes), recordBytes);
            const uint64_t last = std::min(timesSaturated(stop, clusterBytes) / recordBytes,
                                           written == UINT64_MAX ? UINT64_MAX : written);
            if (first < last && there == nullptr) {
                // Records the first map cannot place: taken from the mirror's run as far as they stand there
                // (the first one read alone, so a run naming no records costs one record).
                bool standing = false;
                if (const int rc = stands(lcn, vcn, first, true, standing); rc != 0) return rc;
                uint64_t foundEnd = vcn;
                if (standing)
                    if (const int rc = MapWhereRecordsStand(lcn, vcn, stop, filled, foundEnd); rc != 0) return rc;
                if (foundEnd > vcn) {
                    placed.emplace(vcn, DataRun{vcn, lcn, foundEnd - vcn, false});
                    fromMirror.insert(vcn);
                }
            } else if (first < last && fromMirror.count(there->vcn) == 0 && there->lcn + (vcn - there->vcn) != lcn) {
                // A second place for records the first map placed: its place is kept; where the mirror's
                // place holds records stating the same numbers, the two claim them both and that is said.
                bool standing = false;
                for (const uint64_t n : {first, last - 1}) {
                    if (const int rc = stands(lcn, vcn, n, false, standing); rc != 0) return rc;
                    if (standing) break;
                }
                if (standing)
                    proof.secondPlaces.push_back(SecondPlace{
                        first, last, timesSaturated(lcn, clusterBytes) + (first * recordBytes - vcn * clusterBytes)});
            }
            vcn = stop;
        }
    }
    // One second place for a record at most (a copy's runs may claim VCNs twice): the first met is kept.
    std::stable_sort(proof.secondPlaces.begin(), proof.secondPlaces.end(),
                     [](const SecondPlace& a, const SecondPlace& b) { return a.first < b.first; });
    std::vector<SecondPlace> seconds;
    for (SecondPlace p : proof.secondPlaces) {
        if (!seconds.empty() && p.first < seconds.back().end) {
            const uint64_t skip = seconds.back().end - p.first;
            if (skip >= p.end - p.first) continue;
            p.first += skip;
            p.byte += skip * recordBytes;
        }
        proof.conflictRecords += p.end - p.first;
        seconds.push_back(p);
    }
    proof.secondPlaces = std::move(seconds);
    if (!filled.empty()) {
        // The map again: the places proven by either copy, and the first map's never-written stretches where
        // the mirror's copy placed nothing.
        std::vector<DataRun> map;
        for (const auto& [vcn, r] : placed) map.push_back(r);
        for (const DataRun& r : proof.map) {
            if (!r.sparse) continue;
            for (uint64_t vcn = r.vcn, end = r.vcn + r.clusterCount; vcn < end;) {
                if (const DataRun* there = placedAt(vcn)) {
                    vcn = there->vcn + there->clusterCount;
                    continue;
                }
                const auto next = placed.upper_bound(vcn);
                const uint64_t stop = next == placed.end() ? end : std::min(end, next->first);
                map.push_back(DataRun{vcn, 0, stop - vcn, true});
                vcn = stop;
            }
        }
        std::sort(map.begin(), map.end(), [](const DataRun& a, const DataRun& b) { return a.vcn < b.vcn; });
        uint64_t endVcn = 0;
        for (const DataRun& r : map) endVcn = std::max(endVcn, r.vcn + r.clusterCount);
        proof.map = std::move(map);
        proof.recordCount = std::max(proof.recordCount, timesSaturated(endVcn, clusterBytes) / recordBytes);
    }
    // Where the two copies tell different sizes, what either says was written (below its initialised size
    // too) and no map reaches is unread: records one copy names past what it says was written prove nothing.
    const uint64_t named = std::max(std::min(proof.namedRecords, proof.writtenRecords), std::min(mirror.namedRecords, written));
    proof.missingRecords = named > proof.recordCount ? named - proof.recordCount : 0;
    proof.usable = RecordsCovered(proof.map) > kBitmapRecord;
    return 0;
}

std::shared_ptr<const ProvenMftMap> NtfsVolume::ProvenMap(const std::string& medium) const {
    if (!mapProven_) return nullptr;
    auto proven = std::make_shared<ProvenMftMap>();
    proven->volume = medium;
    proven->volume.append(identity_.begin(), identity_.end());
    proven->map = mftRuns_;
    proven->recordCount = recordCount_;
    proven->missingRecords = missingRecords_;
    proven->conflictRecords = conflictRecords_;
    proven->placeLcn = placeLcn_;
    proven->secondPlaces = secondPlaces_;
    proven->secondTaken = secondTaken_;
    return proven;
}

bool NtfsVolume::AdoptProvenMap(const ProvenMftMap& proven, const std::string& medium) {
    if (identity_.empty() || proven.volume.size() != medium.size() + identity_.size() ||
        proven.volume.compare(0, medium.size(), medium) != 0 ||
        std::memcmp(proven.volume.data() + medium.size(), identity_.data(), identity_.size()) != 0)
        return false;
    mftRuns_ = proven.map;
    recordCount_ = proven.recordCount;
    missingRecords_ = proven.missingRecords;
    conflictRecords_ = proven.conflictRecords;
    placeLcn_ = proven.placeLcn;
    secondPlaces_ = proven.secondPlaces;
    secondTaken_ = proven.secondTaken;
    mapProven_ = true;
    return true;
}

int NtfsVolume::ProveDescription(const MftDescription& described, MapProof& proof) {
    proof = {};
    proof.placeLcn = boot_.mftLcn;
    const uint64_t clusterBytes = boot_.clusterBytes;
    const uint64_t recordBytes = boot_.recordBytes;
    // No MFT holds more clusters than the volume: a sparse run may claim any length.
    const uint64_t volumeClusters = boot_.clusterCount;
    const uint64_t written = described.writtenRecords;
    const uint64_t writtenVcn = written == UINT64_MAX ? UINT64_MAX : ceilDiv(timesSaturated(written, recordBytes), clusterBytes);
    const uint64_t namedVcn =
        std::min(volumeClusters, ceilDiv(timesSaturated(described.namedRecords, recordBytes), clusterBytes));

    // The runs as described, within the volume.
    std::vector<DataRun> runs;
    uint64_t describedEnd = 0;
    for (DataRun run : described.runs) {
        if (run.vcn >= volumeClusters || describedEnd >= volumeClusters) break;
        run.clusterCount = std::min(run.clusterCount, volumeClusters - run.vcn);
        describedEnd = std::max(describedEnd, run.vcn + run.clusterCount);
        runs.push_back(run);
    }

    // The runs whose records stand where they are described; only they name clusters, so a run refused
    // takes nothing from a sound one that names the same clusters after it.
    std::vector<DataRun> pieces;
    std::vector<size_t> refused;
    NamedClusters named;
    for (size_t i = 0; i < runs.size(); ++i) {
        const DataRun& run = runs[i];
        bool sound = !run.sparse && !named.Overlaps(run);
        if (sound)
            if (const int rc = JudgeMftRun(described, run, i == 0 && run.vcn == 0, sound); rc != 0) return rc;
        if (sound) {
            pieces.push_back(run);
            named.Add(run);
        } else if (!run.sparse) {
            refused.push_back(i);
        }
    }
    // The refused runs where their own records put them, unless a sound run's records lie in their clusters.
    const uint64_t endVcn = std::max(describedEnd, namedVcn);
    for (const size_t i : refused) {
        if (named.Overlaps(runs[i])) continue;
        if (const int rc = PlaceByOwnRecords(described, runs[i], endVcn, pieces); rc != 0) return rc;
    }
    // One place for each cluster of the MFT: the run met first (a sound one before one placed by its records)
    // keeps what two runs claim.
    std::stable_sort(pieces.begin(), pieces.end(), [](const DataRun& a, const DataRun& b) { return a.vcn < b.vcn; });
    std::vector<DataRun> placed;
    for (DataRun piece : pieces) {
        const uint64_t taken = placed.empty() ? 0 : placed.back().vcn + placed.back().clusterCount;
        if (piece.vcn < taken) {
            const uint64_t overlap = taken - piece.vcn;
            if (overlap >= piece.clusterCount) continue;
            piece.vcn += overlap;
            piece.lcn += overlap;
            piece.clusterCount -= overlap;
        }
        // Record 0 stood where the first run puts it: the MFT's records are looked for from there.
        if (piece.vcn == 0) proof.placeLcn = piece.lcn;
        placed.push_back(piece);
    }

    std::vector<DataRun>& map = proof.map;
    // Clusters [from, to) that no proven run holds: found at the boot sector's place as far as they stand
    // there; the rest is never-written (sparse) or a gap whose records the walk counts as unreadable.
    const auto mapLost = [&](uint64_t from, uint64_t to) {
        uint64_t foundEnd = from;
        if (const int rc = MapWhereRecordsStand(proof.placeLcn + from, from, to, map, foundEnd); rc != 0) return rc;
        const uint64_t sparseFrom = std::max(foundEnd, std::min(writtenVcn, to));
        if (sparseFrom < to) map.push_back(DataRun{sparseFrom, 0, to - sparseFrom, true});
        return 0;
    };
    uint64_t vcn = 0;
    for (const DataRun& piece : placed) {
        if (piece.vcn > vcn)
            if (const int rc = mapLost(vcn, piece.vcn); rc != 0) return rc;
        map.push_back(piece);
        vcn = piece.vcn + piece.clusterCount;
    }
    if (vcn < describedEnd) {
        if (const int rc = mapLost(vcn, describedEnd); rc != 0) return rc;
        vcn = describedEnd;
    }
    if (described.runs.empty())
        if (const int rc = MapWhereRecordsStand(proof.placeLcn, 0, volumeClusters, map, vcn); rc != 0) return rc;
    // Records the sizes name past the map: where the boot sector's place still holds them, or unread.
    if (namedVcn > vcn) {
        uint64_t foundEnd = vcn;
        if (const int rc = MapWhereRecordsStand(proof.placeLcn + vcn, vcn, namedVcn, map, foundEnd); rc != 0) return rc;
        vcn = foundEnd;
    }
    proof.recordCount = timesSaturated(vcn, clusterBytes) / recordBytes;
    proof.namedRecords = described.namedRecords;
    proof.writtenRecords = described.writtenRecords;
    proof.missingRecords = described.namedRecords > proof.recordCount ? described.namedRecords - proof.recordCount : 0;
    // The walk needs the system records up to the $Bitmap's at their places.
    proof.usable = RecordsCovered(map) > kBitmapRecord;
    return 0;
}

int NtfsVolume::PlaceByOwnRecords(const MftDescription& described, const DataRun& run, uint64_t endVcn,
                                  std::vector<DataRun>& pieces) {
    const uint64_t clusterBytes = boot_.clusterBytes;
    const uint64_t recordBytes = boot_.recordBytes;
    std::vector<uint8_t> bytes(recordBytes);
    // The first record of the run's first cluster, else of its second (a run that begins one cluster early),
    // says where the run belongs; a second cluster's first record needs records no larger than a cluster.
    const uint64_t probes = recordBytes <= clusterBytes ? 2 : 1;
    for (uint64_t k = 0; k < probes && k < run.clusterCount; ++k) {
        DataRun part{run.vcn + k, run.lcn + k, run.clusterCount - k, false};
        if (const int rc = ReadBytes(part.lcn * clusterBytes, bytes); rc != 0) {
            if (platform::deviceGone(rc)) return rc;
            continue;
        }
        const uint64_t firstByte = timesSaturated(part.vcn, clusterBytes);
        if (firstByte % recordBytes != 0) continue;
        if (!isRecordAtItsPlace(bytes, firstByte / recordBytes)) {
            // Records stating their own numbers place the run where those numbers lie.
            const std::optional<uint32_t> stated =
                std::memcmp(bytes.data(), "FILE", 4) == 0 ? statedRecordNumber(bytes) : std::nullopt;
            if (!stated || *stated == 0 || uint64_t{*stated} * recordBytes % clusterBytes != 0) continue;
            part.vcn = uint64_t{*stated} * recordBytes / clusterBytes;
            if (part.vcn >= endVcn) continue;
            part.clusterCount = std::min(part.clusterCount, endVcn - part.vcn);
            bool sound = false;
            if (const int rc = JudgeMftRun(described, part, false, sound); rc != 0) return rc;
            if (sound) {
                pieces.push_back(part);
                return 0;
            }
        }
        // As far as its records follow one another at their numbers from there.
        uint64_t foundEnd = part.vcn;
        return MapWhereRecordsStand(part.lcn, part.vcn, part.vcn + part.clusterCount, pieces, foundEnd);
    }
    return 0;
}

int NtfsVolume::JudgeMftRun(const MftDescription& described, const DataRun& run, bool firstRun, bool& sound) {
    sound = true;
    const uint64_t clusterBytes = boot_.clusterBytes;
    const uint64_t recordBytes = boot_.recordBytes;
    const uint64_t written = described.writtenRecords;
    const uint64_t firstByte = timesSaturated(run.vcn, clusterBytes);
    const uint64_t endByte = timesSaturated(run.vcn + run.clusterCount, clusterBytes);
    const uint64_t first = ceilDiv(firstByte, recordBytes);
    const uint64_t end = endByte / recordBytes;  // past the last record wholly in the run
    std::vector<uint64_t> samples;
    if (firstRun) {
        // Record 0 proves itself by the records after it, and is its own witness when it was read here.
        for (uint64_t n = kMftRecord; n <= kVolumeRecord; ++n) samples.push_back(n);
    }
    samples.push_back(first);
    // The last record written in this run; when the sizes say it is the MFT's last one written, sizes cut
    // together with the runs may claim it where the run never wrote one.
    const bool writtenHere = written != UINT64_MAX && std::min(end, written) > first;
    const uint64_t lastWritten = writtenHere ? std::min(end, written) - 1 : UINT64_MAX;
    if (writtenHere) samples.push_back(lastWritten);
    std::vector<uint8_t> bytes(recordBytes);
    for (const uint64_t n : samples) {
        if (n < first || n >= end || (n == kMftRecord && described.fromMirror)) continue;
        const int rc = ReadBytes(run.lcn * clusterBytes + (n * recordBytes - firstByte), bytes);
        if (platform::deviceGone(rc)) return rc;
        if (rc != 0) continue;  // a record that cannot be read proves nothing either way
        if (witnessOfPlace(bytes, n) != PlaceWitness::Refutes) continue;
        // No record where none was ever written says nothing, nor at the MFT's last written record past the
        // system records; a record stating another number always refutes.
        const bool noRecord = std::memcmp(bytes.data(), "FILE", 4) != 0;
        if (noRecord && written != UINT64_MAX && n >= written) continue;
        if (noRecord && n == lastWritten && written <= end && n != first && n > kVolumeRecord) continue;
        sound = false;
        return 0;
    }
    return 0;
}

int NtfsVolume::ReadRecordThroughMirrorMap(uint64_t record, std::span<uint8_t> out) {
    // Only an unproven map may be the boot sector's copy of record 0 lying; a scan chose its map already.
    if (mapProven_ || described_.fromMirror || boot_.mftMirrorLcn == boot_.mftLcn) return kLostRun;
    if (!mirrorTried_) {
        mirrorTried_ = true;  // before its extension records are read through FindMftRecord
        MftDescription mirror;
        const int described = DescribeMirrorCopy(mirror);
        if (platform::deviceGone(described)) return described;
        if (described == 0 && mirror.runs != described_.runs) mirrorRuns_ = std::move(mirror.runs);
    }
    if (mirrorRuns_.empty() || record > UINT64_MAX / boot_.recordBytes) return kLostRun;
    if (const int rc = ReadAttributeData(mirrorRuns_, record * boot_.recordBytes, out); rc != 0) return rc;
    return witnessOfPlace(out, record) == PlaceWitness::Stands ? 0 : kLostRun;
}

int NtfsVolume::ReadRecordAtPlace(uint64_t record, std::span<uint8_t> out) {
    const uint64_t volumeBytes = boot_.totalSectors * boot_.bytesPerSector;
    const uint64_t start = timesSaturated(placeLcn_, boot_.clusterBytes);
    if (start >= volumeBytes || record >= (volumeBytes - start) / boot_.recordBytes) return kLostRun;
    return ReadBytes(start + record * boot_.recordBytes, out);
}

int NtfsVolume::MapWhereRecordsStand(uint64_t lcnFirst, uint64_t vcnFirst, uint64_t vcnEnd,
                                     std::vector<DataRun>& map, uint64_t& foundEndVcn) {
    foundEndVcn = vcnFirst;
    const uint64_t clusterBytes = boot_.clusterBytes;
    const uint64_t recordBytes = boot_.recordBytes;
    const uint64_t first = ceilDiv(timesSaturated(vcnFirst, clusterBytes), recordBytes);
    const uint64_t end = timesSaturated(vcnEnd, clusterBytes) / recordBytes;
    const uint64_t perPiece = std::max<uint64_t>(1, kReadPieceBytes / recordBytes);
    const uint64_t volumeBytes = boot_.totalSectors * boot_.bytesPerSector;
    // The clusters from lcnFirst hold the MFT's bytes from vcnFirst's on; record r lies `lead` + (r - first)
    // records into them.
    const uint64_t firstByte = timesSaturated(vcnFirst, clusterBytes);
    const uint64_t runByte = timesSaturated(lcnFirst, clusterBytes);
    if (runByte >= volumeBytes || first >= end) return 0;
    const uint64_t lead = first * recordBytes - firstByte;  // from the run's start to its first whole record
    std::vector<uint8_t> piece;
    uint64_t record = first;
    bool oneByOne = false;  // after a piece that could not be read, up to the record that cannot be
    bool standing = true;
    while (standing && record < end) {
        const uint64_t count = oneByOne ? 1 : std::min(perPiece, end - record);
        piece.resize(static_cast<size_t>(count * recordBytes));
        const uint64_t at = runByte + lead + (record - first) * recordBytes;
        if (lead > volumeBytes - runByte || (record - first) + count > (volumeBytes - runByte - lead) / recordBytes) {
            if (oneByOne) break;
            oneByOne = true;
            continue;
        }
        const int rc = ReadBytes(at, piece);
        if (platform::deviceGone(rc)) return rc;
        if (rc != 0) {
            if (oneByOne) break;
            oneByOne = true;
            continue;
        }
        for (uint64_t i = 0; i < count && standing; ++i) {
            standing = isRecordAtItsPlace(std::span(piece).subspan(i * recordBytes, recordBytes), record);
            if (standing) ++record;
        }
    }
    if (record == first) return 0;
    foundEndVcn = std::min(vcnEnd, ceilDiv(record * recordBytes, clusterBytes));
    if (foundEndVcn > vcnFirst) map.push_back(DataRun{vcnFirst, lcnFirst, foundEndVcn - vcnFirst, false});
    return 0;
}

uint64_t NtfsVolume::RecordsCovered(const std::vector<DataRun>& runs) const {
    // Only the runs that follow on from VCN 0 without a gap can be read.
    uint64_t clusters = 0;
    for (const DataRun& r : runs) {
        if (r.vcn != clusters || r.sparse) break;
        clusters += r.clusterCount;
    }
    clusters = std::min(clusters, UINT64_MAX / boot_.clusterBytes);
    return clusters * boot_.clusterBytes / boot_.recordBytes;
}

uint64_t NtfsVolume::MftRecordsAlike(uint64_t first, uint64_t most) const {
    const uint64_t clusterBytes = boot_.clusterBytes;
    const uint64_t recordBytes = boot_.recordBytes;
    if (first >= recordCount_ || clusterBytes == 0 || most == 0) return 1;
    const uint64_t startVcn = first * recordBytes / clusterBytes;
    const bool mapped = runAt(mftRuns_, startVcn) != nullptr;
    uint64_t endVcn = startVcn;
    // Only the runs the records asked for reach into are looked at.
    const uint64_t lastVcn = ceilDiv(timesSaturated(std::min(recordCount_, first + std::min(most, recordCount_)), recordBytes),
                                     clusterBytes);
    while (endVcn < lastVcn) {
        const DataRun* run = runAt(mftRuns_, endVcn);
        if ((run != nullptr) != mapped) break;
        if (run != nullptr) {
            endVcn = run->vcn + run->clusterCount;
        } else {
            // Up to the next run, or the end of the map.
            const auto next = std::upper_bound(mftRuns_.begin(), mftRuns_.end(), endVcn,
                                               [](uint64_t v, const DataRun& r) { return v < r.vcn; });
            endVcn = next == mftRuns_.end() ? lastVcn : next->vcn;
        }
    }
    const uint64_t endRecord = std::min(recordCount_, timesSaturated(endVcn, clusterBytes) / recordBytes);
    return endRecord > first ? std::min(most, endRecord - first) : 1;
}

int NtfsVolume::ReadMftRecords(uint64_t first, uint64_t count, std::span<uint8_t> out) {
    if (first >= recordCount_ || count > recordCount_ - first || out.size() != count * boot_.recordBytes)
        return kLostRun;
    return ReadAttributeData(mftRuns_, first * boot_.recordBytes, out);
}

int NtfsVolume::FindMftRecord(uint64_t record, std::vector<uint8_t>& out, RecordHeader& header, RecordState& state) {
    state = RecordState::NotRecord;
    out.assign(boot_.recordBytes, 0);
    // A record whose copy at its second place the scan found newer is read there.
    if (SecondPlaceTaken(record)) {
        const int rc = ReadSecondPlace(record, out);
        if (rc != 0) return rc;
        if (witnessOfPlace(out, record) == PlaceWitness::Stands) state = fixRecord(out, header);
        return 0;
    }
    const int rc = ReadMftRecords(record, 1, out);
    if (platform::deviceGone(rc)) return rc;
    if (rc != 0 || witnessOfPlace(out, record) != PlaceWitness::Stands) {
        // The map does not lead to this record (a blank one may lie anywhere): it may still stand where the
        // boot sector's place puts it.
        std::vector<uint8_t> placed(boot_.recordBytes);
        const int placedRead = ReadRecordAtPlace(record, placed);
        if (platform::deviceGone(placedRead)) return placedRead;
        if (placedRead != 0 || witnessOfPlace(placed, record) != PlaceWitness::Stands) {
            const int mirrored = ReadRecordThroughMirrorMap(record, placed);
            if (platform::deviceGone(mirrored)) return mirrored;
            if (mirrored != 0) placed.clear();
        }
        if (!placed.empty()) {
            out = std::move(placed);
        } else if (rc != 0) {
            return rc;
        } else if (!isRecordAtItsPlace(out, record)) {
            return 0;  // another record's bytes, or none: the state stays NotRecord
        }
    }
    state = fixRecord(out, header);
    return 0;
}

std::optional<uint64_t> NtfsVolume::SecondPlaceOf(uint64_t record) const {
    const auto it = std::upper_bound(secondPlaces_.begin(), secondPlaces_.end(), record,
                                     [](uint64_t r, const SecondPlace& p) { return r < p.first; });
    if (it == secondPlaces_.begin()) return std::nullopt;
    const SecondPlace& p = *std::prev(it);
    if (record >= p.end) return std::nullopt;
    return p.byte + (record - p.first) * boot_.recordBytes;
}

std::optional<uint64_t> NtfsVolume::MapPlaceOf(uint64_t record) const {
    if (record >= recordCount_ || boot_.clusterBytes == 0) return std::nullopt;
    const uint64_t byte = record * boot_.recordBytes;
    const DataRun* run = runAt(mftRuns_, byte / boot_.clusterBytes);
    if (run == nullptr || run->sparse) return std::nullopt;
    return timesSaturated(run->lcn, boot_.clusterBytes) + (byte - run->vcn * boot_.clusterBytes);
}

int NtfsVolume::ReadSecondPlace(uint64_t record, std::span<uint8_t> out) {
    const std::optional<uint64_t> at = SecondPlaceOf(record);
    if (!at || out.size() != boot_.recordBytes) return kLostRun;
    return ReadBytes(*at, out);
}

void NtfsVolume::TakeSecondPlace(uint64_t record) {
    if (!SecondPlaceOf(record)) return;
    const auto it = std::lower_bound(secondTaken_.begin(), secondTaken_.end(), record);
    if (it == secondTaken_.end() || *it != record) secondTaken_.insert(it, record);
}

bool NtfsVolume::SecondPlaceTaken(uint64_t record) const {
    return std::binary_search(secondTaken_.begin(), secondTaken_.end(), record);
}

bool NtfsVolume::AnyClusterInUse(const std::vector<DataRun>& runs) {
    // Only what the $Bitmap says counts here: a cluster it says nothing about claims nothing.
    if (!bitmapLoaded_) LoadBitmap();
    const uint64_t told = std::min(boot_.clusterCount, timesSaturated(bitmapBytes_, 8));
    uint64_t looked = 0;
    for (const DataRun& r : runs) {
        if (r.sparse) continue;
        for (uint64_t i = 0; i < r.clusterCount && looked < boot_.clusterCount; ++i, ++looked)
            if (r.lcn + i < told && IsClusterInUse(r.lcn + i)) return true;
    }
    return false;
}

bool NtfsVolume::CopyClaimed(const FileData& data, bool inUse, bool namedByAnother) {
    return !data.resident && (namedByAnother || (!inUse && AnyClusterInUse(data.runs)));
}

uint64_t recordLsn(std::span<const uint8_t> record) { return record.size() >= 16 ? le64(record, 8) : 0; }

namespace {

NewerCopy byLsn(const RecordCopy& a, const RecordCopy& b) {
    if (a.lsn == 0 || b.lsn == 0 || a.lsn == b.lsn) return NewerCopy::Neither;
    return a.lsn > b.lsn ? NewerCopy::First : NewerCopy::Second;
}

NewerCopy bySequence(const RecordCopy& a, const RecordCopy& b) {
    if (a.sequence == 0 || b.sequence == 0 || a.sequence == b.sequence) return NewerCopy::Neither;
    // 65535 numbers go round (0 is never given): the one less than half the round ahead is the newer.
    constexpr uint32_t kRound = 65535;
    const uint32_t ahead = (uint32_t{b.sequence} + kRound - a.sequence) % kRound;  // b ahead of a by this
    return ahead <= kRound / 2 ? NewerCopy::Second : NewerCopy::First;
}

}  // namespace

NewerCopy newerByClocks(const RecordCopy& first, const RecordCopy& second) {
    const NewerCopy lsn = byLsn(first, second);
    const NewerCopy sequence = bySequence(first, second);
    if (lsn == NewerCopy::Neither) return sequence;
    if (sequence != NewerCopy::Neither && sequence != lsn) return NewerCopy::Neither;
    return lsn;
}

bool clocksSpeak(const RecordCopy& first, const RecordCopy& second) {
    return byLsn(first, second) != NewerCopy::Neither || bySequence(first, second) != NewerCopy::Neither;
}

NewerCopy newerCopy(const RecordCopy& first, const RecordCopy& second) {
    if (clocksSpeak(first, second)) return newerByClocks(first, second);
    if (first.claimed == second.claimed) return NewerCopy::Neither;
    return first.claimed ? NewerCopy::Second : NewerCopy::First;
}

bool NtfsVolume::IsClusterInUse(uint64_t cluster) {
    if (!bitmapLoaded_) LoadBitmap();
    const uint64_t byte = cluster / 8;
    if (bitmapRuns_.empty() || byte >= bitmapBytes_) return true;
    const uint64_t start = byte - byte % kBitmapWindowBytes;
    if (start != bitmapWindowStart_) {
        bitmapWindow_.assign(static_cast<size_t>(std::min<uint64_t>(kBitmapWindowBytes, bitmapBytes_ - start)), 0);
        if (ReadAttributeData(bitmapRuns_, start, bitmapWindow_) != 0) std::fill(bitmapWindow_.begin(), bitmapWindow_.end(), 0xFF);
        bitmapWindowStart_ = start;
    }
    return (bitmapWindow_[byte - start] >> (cluster % 8)) & 1;
}

int NtfsVolume::GatherFile(uint64_t record, std::span<const uint8_t> bytes, const RecordHeader& header,
                           FileRecord& out) {
    out = {};
    out.record = record;
    out.header = header;
    return ReadDataOf(record, bytes, header, out, true);
}

int NtfsVolume::ReadDataOf(uint64_t record, std::span<const uint8_t> bytes, const RecordHeader& header,
                           FileRecord& out, bool followList, bool keepOverlaps) {
    std::vector<Attribute> attrs;
    walkAttributes(bytes, header, attrs);  // a damaged record gives what lies before the damage

    std::vector<Attribute> pieces;
    std::vector<uint8_t> listBytes;
    bool hasList = false;
    for (const Attribute& a : attrs) {
        if (a.type == kAttrFileName && !a.nonResident) {
            if (auto name = parseFileName(a.value)) out.names.push_back(std::move(*name));
        } else if (isUnnamedData(a)) {
            pieces.push_back(a);
        } else if (a.type == kAttrList && followList && !hasList) {
            hasList = true;
            if (!a.nonResident) {
                listBytes.assign(a.value.begin(), a.value.end());
            } else if (a.dataSize <= kMaxAttributeListBytes && a.lowestVcn == 0) {
                std::vector<DataRun> runs;
                decodeRuns(a.runList, 0, boot_.clusterCount, runs);
                listBytes.assign(static_cast<size_t>(a.dataSize), 0);
                if (ReadAttributeData(runs, 0, listBytes) != 0) listBytes.clear();
            }
        }
    }

    // The records of the list that hold a name or a piece of the data; each read once, and only one that
    // names this record as its base counts (a reused record belongs to another file now).
    std::vector<std::vector<uint8_t>> extensionBytes;
    if (hasList && !listBytes.empty()) {
        std::vector<AttributeListEntry> entries;
        parseAttributeList(listBytes, entries);
        std::unordered_set<uint64_t> seen{record};
        for (const AttributeListEntry& e : entries) {
            if (e.type != kAttrFileName && !(e.type == kAttrData && e.name.empty())) continue;
            const uint64_t other = recordOf(e.reference);
            if (seen.count(other) != 0 || seen.size() > kMaxExtensionRecords) continue;
            seen.insert(other);
            std::vector<uint8_t> ext;
            RecordHeader extHeader;
            RecordState state = RecordState::NotRecord;
            if (FindMftRecord(other, ext, extHeader, state) != 0 || state != RecordState::Good) continue;
            if (recordOf(extHeader.baseReference) != record) continue;
            extensionBytes.push_back(std::move(ext));
            const auto& kept = extensionBytes.back();
            std::vector<Attribute> keptAttrs;
            walkAttributes(kept, extHeader, keptAttrs);
            for (const Attribute& a : keptAttrs) {
                if (a.type == kAttrFileName && !a.nonResident) {
                    if (auto name = parseFileName(a.value)) out.names.push_back(std::move(*name));
                } else if (isUnnamedData(a)) {
                    pieces.push_back(a);
                }
            }
        }
    }

    dataFromPieces(pieces, boot_, out.data, keepOverlaps);
    return 0;
}

uint64_t bytesRunsHold(const std::vector<DataRun>& runs, uint64_t clusterBytes) {
    uint64_t clusters = 0;
    for (const DataRun& r : runs) {
        if (r.vcn != clusters) break;  // a gap: what lies past it has no place in the stream
        if (r.clusterCount > UINT64_MAX - clusters) return UINT64_MAX;
        clusters += r.clusterCount;
    }
    if (clusterBytes != 0 && clusters > UINT64_MAX / clusterBytes) return UINT64_MAX;
    return clusters * clusterBytes;
}

void dataFromPieces(std::vector<Attribute>& pieces, const BootSector& boot, FileData& data, bool keepOverlaps) {
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Attribute& a, const Attribute& b) { return a.lowestVcn < b.lowestVcn; });
    if (pieces.empty()) return;
    const Attribute& first = pieces.front();
    data.present = true;
    data.compressed = first.compressed();
    data.encrypted = first.encrypted();
    if (!first.nonResident) {
        data.resident = true;
        data.value.assign(first.value.begin(), first.value.end());
        data.dataSize = data.initializedSize = first.value.size();
        return;
    }
    if (first.lowestVcn != 0) {
        data.present = false;  // the piece that carries the sizes is gone
        return;
    }
    // A run that does not lie within the volume (or a damaged list) ends what its piece gives.
    for (const Attribute& p : pieces)
        if (p.nonResident) decodeRuns(p.runList, p.lowestVcn, boot.clusterCount, data.runs);
    if (keepOverlaps)
        std::stable_sort(data.runs.begin(), data.runs.end(), [](const DataRun& a, const DataRun& b) { return a.vcn < b.vcn; });
    else
        orderRuns(data.runs);
    // The sizes are believed only as far as the runs back them: the data size and the allocated size both
    // come from the medium and may lie together, so neither passes what the runs read from VCN 0 hold
    // (sparse runs included) up to their first gap. A size that claims more would be saved as zeros that no
    // cluster ever held. (Pieces in records not read, as for the quick scan, are such a gap too.)
    data.dataSize = std::min({first.dataSize, first.allocatedSize, bytesRunsHold(data.runs, boot.clusterBytes)});
    data.initializedSize = std::min(first.initializedSize, data.dataSize);
}

int CopyFileData(NtfsVolume& volume, const FileData& data, uint64_t size, const PieceWriter& write,
                 const std::function<bool()>& cancelled) {
    if (!data.present || size > data.dataSize) return kLostRun;
    if (data.resident) return write(std::span(data.value).first(static_cast<size_t>(size)), 0);

    const uint64_t clusterBytes = volume.Boot().clusterBytes;
    std::vector<uint8_t> buffer;
    uint64_t offset = 0;
    while (offset < size) {
        if (cancelled && cancelled()) return kCancelled;
        if (offset >= data.initializedSize) {
            // Never written: reads as zeros.
            if (const int rc = write({}, size - offset); rc != 0) return rc;
            return 0;
        }
        uint64_t want = std::min(size, data.initializedSize) - offset;
        const DataRun* run = runAt(data.runs, offset / clusterBytes);
        if (run == nullptr) return kLostRun;
        const uint64_t inRun = offset - run->vcn * clusterBytes;
        want = std::min(want, bytesLeftInRun(*run, offset, clusterBytes));
        if (run->sparse) {
            // A hole of any length is one step: a medium that claims an exabyte of zeros costs nothing.
            if (const int rc = write({}, want); rc != 0) return rc;
        } else {
            want = std::min<uint64_t>(want, kReadPieceBytes);
            buffer.resize(static_cast<size_t>(want));
            if (const int rc = volume.ReadBytes(run->lcn * clusterBytes + inRun, buffer); rc != 0) return rc;
            if (const int rc = write(buffer, 0); rc != 0) return rc;
        }
        offset += want;
    }
    return 0;
}

bool ContestedClusters::Add(const std::vector<DataRun>& runs, uint64_t record, size_t owner) {
    size_t count = 0;
    for (const DataRun& r : runs) count += r.sparse || r.clusterCount == 0 ? 0 : 1;
    if (count > kMaxStretches - stretches_.size()) return false;
    for (const DataRun& r : runs) {
        if (r.sparse || r.clusterCount == 0) continue;
        stretches_.push_back(Stretch{r.lcn, r.lcn + r.clusterCount, record, owner});
        union_.Add(r);
    }
    return true;
}

void ContestedClusters::Claim(const std::vector<DataRun>& runs, uint64_t record, std::vector<bool>& claimed) const {
    for (const DataRun& r : runs) {
        // Most records name none of these clusters: one look in the merged stretches tells.
        if (r.sparse || r.clusterCount == 0 || !union_.Overlaps(r)) continue;
        const uint64_t end = r.lcn + r.clusterCount;
        for (const Stretch& s : stretches_)
            if (s.record != record && s.first < end && r.lcn < s.end && s.owner < claimed.size()) claimed[s.owner] = true;
    }
}

bool ContestedClusters::Empty() const { return stretches_.empty(); }

}  // namespace kv::ntfs
