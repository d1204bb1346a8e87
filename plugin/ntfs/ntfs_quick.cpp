// The quick scan: FILE records recognised wherever they lie on the volume, read through the same parser
// as the MFT walk (fix-ups, attributes, runs, names).
#include "ntfs/ntfs_quick.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <map>
#include <unordered_set>

#include "kelvane/codes.h"
#include "kelvane/sectors.h"
#include "ntfs/ntfs_scan.h"
#include "platform/device_gone.h"
#include "platform/text.h"

namespace kv::ntfs {

namespace {

constexpr size_t kMaxChunkBytes = 4u << 20;
bool isSignature(std::span<const uint8_t> bytes, size_t at) { return std::memcmp(bytes.data() + at, "FILE", 4) == 0; }

// The volume's own files, which every volume holds in use and no user lost.
bool isVolumeFile(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kNames = {"$MFT",    "$MFTMirr", "$AttrDef", "$BadClus",
                                                                "$Boot",   "$Bitmap",  "$LogFile", "$Secure",
                                                                "$UpCase", "$Volume",  "tracking.log"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// What makes two records the same file: its folder, its name and where its data lies.
std::string identity(const QuickFile& file) {
    std::string key = std::to_string(file.parentRecord) + '/' + file.nameUtf8 + '/' + std::to_string(file.data.dataSize);
    for (const DataRun& r : file.data.runs)
        key += '/' + std::to_string(r.vcn) + ':' + (r.sparse ? std::string("-") : std::to_string(r.lcn));
    if (file.data.resident) key.append(file.data.value.begin(), file.data.value.end());
    return key;
}

// The files found at either place of a record that stands in two: the copies compared by the deleted-file
// scan's rule (compareCopies), whatever each copy is, and one listing kept: the copy that describes the file
// where one does (none where that copy is no file the quick scan lists: a folder, an extension record), else
// one marked. A vanished source's code, or 0.
int keepOneCopyEach(NtfsVolume& volume, QuickOutcome& outcome) {
    if (!volume.MapProven() || volume.SecondPlaces().empty()) return 0;
    std::vector<QuickFile>& files = outcome.files;
    std::map<uint64_t, std::array<size_t, 2>> listed;  // record -> its file at the map's place, at the second
    for (size_t i = 0; i < files.size(); ++i) {
        const uint64_t n = files[i].number;
        const std::optional<uint64_t> second = volume.SecondPlaceOf(n);
        if (!second) continue;
        const std::optional<uint64_t> mapped = volume.MapPlaceOf(n);
        const size_t k = files[i].recordOffset == *second ? 1 : mapped && files[i].recordOffset == *mapped ? 0 : 2;
        if (k == 2) continue;
        auto [it, added] = listed.try_emplace(n, std::array<size_t, 2>{SIZE_MAX, SIZE_MAX});
        if (it->second[k] == SIZE_MAX) it->second[k] = i;
    }
    struct Pair {
        std::array<size_t, 2> at;
        RecordCopies copies;
        bool weighed = false;
    };
    std::vector<Pair> pairs;
    ContestedClusters contested;
    for (const auto& [n, at] : listed) {
        Pair p{at, {}, false};
        if (const int rc = compareCopies(volume, n, p.copies); rc != 0) return rc;
        if (p.copies.verdict == CopyVerdict::Unclocked) {
            const size_t owner = pairs.size() * 2;
            p.weighed = contested.Add(p.copies.files[0].data.runs, n, owner) &&
                        contested.Add(p.copies.files[1].data.runs, n, owner + 1);
        }
        pairs.push_back(std::move(p));
    }
    // Where no clock spoke: the clusters each copy names, against every other file found.
    std::vector<bool> claimed(pairs.size() * 2, false);
    if (!contested.Empty())
        for (const QuickFile& f : files)
            if (!f.data.resident) contested.Claim(f.data.runs, f.number, claimed);
    std::vector<bool> drop(files.size(), false);
    for (size_t i = 0; i < pairs.size(); ++i) {
        Pair& p = pairs[i];
        const bool named[2] = {claimed[i * 2], claimed[i * 2 + 1]};
        settleByClusters(volume, p.copies, named, p.weighed);
        const std::array<size_t, 2>& at = p.at;
        switch (p.copies.verdict) {
            case CopyVerdict::Unread:
                // As the deleted-file scan does, record 0's place is read: its listing is kept where it has one.
                if (at[0] != SIZE_MAX && at[1] != SIZE_MAX) drop[at[1]] = true;
                break;
            case CopyVerdict::Alone:
            case CopyVerdict::AlikeForSave: {
                // One file whichever copy is read: listed once, from the copy that describes it where it was
                // listed.
                const size_t keep = p.copies.read == NewerCopy::Second ? 1 : 0;
                if (at[keep] != SIZE_MAX && at[1 - keep] != SIZE_MAX) drop[at[1 - keep]] = true;
                if (p.copies.verdict == CopyVerdict::AlikeForSave) ++outcome.alike;
                break;
            }
            case CopyVerdict::Decided: {
                // Only the newer copy may be listed; a stale copy never is, whatever the newer one is.
                const size_t stale = p.copies.read == NewerCopy::Second ? 0 : 1;
                if (at[stale] != SIZE_MAX) drop[at[stale]] = true;
                ++outcome.toldApart;
                break;
            }
            case CopyVerdict::Tie:
            case CopyVerdict::Unclocked: {
                const size_t keep = at[0] != SIZE_MAX ? 0 : 1;
                files[at[keep]].recordsDisagree = true;
                if (at[1 - keep] != SIZE_MAX) drop[at[1 - keep]] = true;
                ++outcome.disagreeing;
                break;
            }
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (drop[i]) continue;
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
    return 0;
}

// The $MFTMirr holds copies of the MFT's first records, which the search meets twice: where the MFT's copy of
// one of them was found too, the mirror's is no other file (a record 0 whose name lies in an extension record
// would otherwise be listed twice, as two versions of the MFT, whenever the two copies differ).
void dropMirrorCopies(const BootSector& boot, std::vector<QuickFile>& files) {
    constexpr uint64_t kMirroredRecords = 4;
    const uint64_t mft = boot.mftLcn * boot.clusterBytes, mirror = boot.mftMirrorLcn * boot.clusterBytes;
    if (mft == mirror) return;
    const auto at = [&](uint64_t start, const QuickFile& f) {
        return f.number < kMirroredRecords && f.recordOffset == start + f.number * boot.recordBytes;
    };
    bool inMft[kMirroredRecords] = {};
    for (const QuickFile& f : files)
        if (at(mft, f)) inMft[f.number] = true;
    std::erase_if(files, [&](const QuickFile& f) { return at(mirror, f) && inMft[f.number]; });
}

}  // namespace

uint32_t quickStep(const BootSector& boot) { return boot.bytesPerSector; }

bool readQuickRecord(std::span<uint8_t> record, const BootSector& boot, QuickFile& out) {
    // A record is as long as it says it is, whatever the boot sector says: a boot sector that misstates the
    // record size must not hide every record of the volume.
    const std::optional<uint32_t> stated = statedRecordBytes(record);
    if (!stated || *stated > record.size()) return false;
    record = record.first(*stated);
    RecordHeader header;
    if (fixRecord(record, header) != RecordState::Good) return false;
    // Folders are no files to save; an extension record is a piece of a file whose base record tells it.
    if (header.isDirectory() || header.baseReference != 0) return false;
    // The volume's own files are told by their names below; the number only names a record without one.
    const uint64_t number = statedRecordNumber(record).value_or(0);

    std::vector<Attribute> attrs;
    walkAttributes(record, header, attrs);
    std::vector<FileName> names;
    std::vector<Attribute> pieces;
    for (const Attribute& a : attrs) {
        if (a.type == kAttrFileName && !a.nonResident) {
            if (auto name = parseFileName(a.value)) names.push_back(std::move(*name));
        } else if (a.type == kAttrData && a.name.empty()) {
            pieces.push_back(a);
        }
    }
    QuickFile file;
    FileData& data = file.data;
    // Only what the record itself holds: without the MFT, pieces in other records cannot be found.
    dataFromPieces(pieces, boot, data);
    if (!data.present) return false;
    if (!data.resident) {
        const auto placed = std::find_if(data.runs.begin(), data.runs.end(), [](const DataRun& r) { return !r.sparse; });
        if (placed == data.runs.end()) return false;  // nothing of it lies on the volume
        file.firstLcn = placed->lcn;
        const DataRun& only = data.runs.front();
        file.plainRun = data.runs.size() == 1 && !only.sparse && only.vcn == 0 && !data.compressed &&
                        !data.encrypted && data.initializedSize == data.dataSize &&
                        only.clusterCount >= sectorsFor(data.dataSize, boot.clusterBytes);
    }
    if (data.dataSize == 0) return false;

    if (const FileName* name = preferredName(names)) {
        file.name = name->name;
        file.parentRecord = recordOf(name->parentReference);
    } else {
        // The name lay in an extension record; the file is still worth its data.
        char text[32];
        std::snprintf(text, sizeof text, "Record%llx", static_cast<unsigned long long>(number));
        file.name = platform::utf8ToUtf16(text);
    }
    file.nameUtf8 = platform::utf16ToUtf8(file.name);
    if (isVolumeFile(file.nameUtf8)) return false;
    file.number = number;
    out = std::move(file);
    return true;
}

int readQuickRecordAt(NtfsVolume& volume, uint64_t byteOffset, QuickFile& out, bool& kept) {
    kept = false;
    const BootSector& boot = volume.Boot();
    const uint64_t volumeBytes = boot.totalSectors * boot.bytesPerSector;
    if (byteOffset >= volumeBytes) return 0;
    std::vector<uint8_t> record(std::min<uint64_t>(kMaxRecordBytes, volumeBytes - byteOffset));
    // As many bytes as the boot sector's record size first (one read on a sound volume), at least the header
    // that states the record's own size; the rest only when the record is larger, and lies within the volume.
    const size_t first = std::min<size_t>(record.size(), std::max<size_t>(boot.recordBytes, boot.bytesPerSector));
    if (const int rc = volume.ReadBytes(byteOffset, std::span(record).first(first)); rc != 0) return rc;
    const std::optional<uint32_t> size = statedRecordBytes(std::span(record).first(first));
    if (!size || *size > record.size()) return 0;
    if (*size > first) {
        if (const int rc = volume.ReadBytes(byteOffset, std::span(record).first(*size)); rc != 0) return rc;
    }
    record.resize(*size);
    kept = readQuickRecord(record, boot, out);
    return 0;
}

void recogniseQuickRecords(std::span<const uint8_t> chunk, uint32_t step, const BootSector& boot,
                           std::vector<QuickFile>& out, size_t& firstUntested) {
    std::vector<uint8_t> record;
    size_t at = 0;
    if (step != 0) {
        for (; at < chunk.size(); at += step) {
            const auto rest = chunk.subspan(at);
            if (rest.size() < 4 || !isSignature(rest, 0)) continue;
            const std::optional<uint32_t> size = statedRecordBytes(rest);
            if (!size) continue;
            if (*size > rest.size()) break;  // tested with the bytes that follow
            record.assign(rest.begin(), rest.begin() + *size);
            QuickFile file;
            if (!readQuickRecord(record, boot, file)) continue;
            file.recordOffset = at;
            out.push_back(std::move(file));
        }
    }
    firstUntested = std::min(at, chunk.size());
}

std::string quickFolderName(uint64_t parentRecord) {
    if (parentRecord == 0 || parentRecord == kRootRecord) return "Folder1";
    char text[32];
    std::snprintf(text, sizeof text, "Folder%llx", static_cast<unsigned long long>(parentRecord));
    return text;
}

QuickOutcome quickScanVolume(NtfsVolume& volume, std::optional<uint64_t> mediumBytes, const QuickHooks& hooks) {
    QuickOutcome outcome;
    const BootSector& boot = volume.Boot();
    const uint64_t clusterBytes = boot.clusterBytes;
    if (clusterBytes == 0 || boot.bytesPerSector == 0) {
        outcome.result = kReadError;
        return outcome;
    }
    uint64_t endBytes = boot.totalSectors * boot.bytesPerSector;
    bool mediumCut = false;
    if (mediumBytes && *mediumBytes < endBytes) {
        // What the medium does not hold cannot be searched; the search ends there and says so.
        endBytes = *mediumBytes - *mediumBytes % boot.bytesPerSector;
        mediumCut = true;
    }

    const uint64_t chunkBytes = std::max<uint64_t>(1, kMaxChunkBytes / clusterBytes) * clusterBytes;
    const uint32_t step = quickStep(boot);
    // A record that begins in the last bytes of a chunk and runs past it is tested with the next chunk: its
    // first bytes are carried over to the buffer's start.
    const size_t carryMax = kMaxRecordBytes;
    std::vector<uint8_t> buffer(carryMax + static_cast<size_t>(chunkBytes));
    size_t carry = 0;
    std::vector<QuickFile> found;
    std::unordered_set<std::string> seen;

    for (uint64_t at = 0; at < endBytes;) {
        if (hooks.shouldStop && hooks.shouldStop()) {
            outcome.stopped = true;
            break;
        }
        const size_t want = static_cast<size_t>(std::min(chunkBytes, endBytes - at));
        const auto chunk = std::span(buffer).subspan(carry, want);
        if (const int rc = volume.ReadBytes(at, chunk); rc != 0) {
            if (platform::deviceGone(rc)) {
                outcome.result = rc;
                return outcome;
            }
            // A bad sector costs only its cluster: the chunk is read again one cluster at a time, and what
            // cannot be read is zeros, which hold no record.
            for (size_t c = 0; c < want; c += static_cast<size_t>(clusterBytes)) {
                const auto piece = chunk.subspan(c, std::min<size_t>(static_cast<size_t>(clusterBytes), want - c));
                const int one = volume.ReadBytes(at + c, piece);
                if (platform::deviceGone(one)) {
                    outcome.result = one;
                    return outcome;
                }
                if (one != 0) {
                    ++outcome.unreadableClusters;
                    std::fill(piece.begin(), piece.end(), uint8_t{0});
                }
            }
        }
        const size_t valid = carry + want;
        const uint64_t bufferStart = at - carry;
        size_t untested = 0;
        found.clear();
        recogniseQuickRecords(std::span(buffer).first(valid), step, boot, found, untested);
        for (QuickFile& file : found) {
            // A record met twice (an MFT that was moved or copied) is one file: the first is kept.
            if (!seen.insert(identity(file)).second) continue;
            file.recordOffset += bufferStart;
            outcome.files.push_back(std::move(file));
            if (hooks.fileCount) hooks.fileCount(outcome.files.size());
        }
        carry = valid - untested;
        if (carry > carryMax) carry = 0;  // only at the volume's end, where no record can follow
        std::copy(buffer.begin() + static_cast<ptrdiff_t>(untested), buffer.begin() + static_cast<ptrdiff_t>(valid),
                  buffer.begin());
        at += want;
        if (hooks.progress) hooks.progress(at / clusterBytes);
    }
    if (!outcome.stopped) {
        dropMirrorCopies(boot, outcome.files);
        if (const int rc = keepOneCopyEach(volume, outcome); rc != 0) {
            outcome.result = rc;
            return outcome;
        }
    }
    if (outcome.unreadableClusters != 0 || (mediumCut && !outcome.stopped)) outcome.result = kReadError;
    else if (outcome.disagreeing != 0) outcome.result = kRecordsDisagree;
    return outcome;
}

}  // namespace kv::ntfs
