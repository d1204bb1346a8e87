// Archives: ZIP (by the end record its central directory leads to), RAR 4 and 5 (block by block to the end
// block), cabinets and Outlook Express stores (the size their header states).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "carve/validators/gzip.h"
#include "carve/validators/memory.h"
#include "carve/validators/scan.h"
#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr int kMaxRarBlocks = 1 << 20;
// Entries of one archive: the 64-bit format allows more than 65,535; this bounds the walk, not the archive.
constexpr uint64_t kMaxZipEntries = 1u << 22;
// Where the walk along the local headers meets bytes that are no record (a writer's padding, a damaged
// entry), the end record that leads back to this start is looked for this far on.
constexpr uint64_t kZipResumeBytes = 26'214'400;
constexpr uint16_t kEncryptedFlag = 0x01;
constexpr uint16_t kDataDescriptorFlag = 0x08;
constexpr uint16_t kDeflated = 8;

bool recordAt(ByteReader& bytes, uint64_t at, std::string_view signature) {
    std::array<uint8_t, 4> b{};
    return bytes.ReadExact(at, b) && std::memcmp(b.data(), signature.data(), 4) == 0;
}

// The same for the records looked at aside from a forward search (an end record's directory and 64-bit
// record): the search's window stays where it is.
bool peekExact(ByteReader& bytes, uint64_t at, std::span<uint8_t> out) { return bytes.Peek(at, out) == out.size(); }
bool peekRecordAt(ByteReader& bytes, uint64_t at, std::string_view signature) {
    std::array<uint8_t, 4> b{};
    return peekExact(bytes, at, b) && std::memcmp(b.data(), signature.data(), 4) == 0;
}

// The end record at `at` closes the archive that starts at byte 0 when its central directory lies right
// before it and starts with a central header; answers where the directory starts and where the archive
// ends (record, comment). Where the ZIP64 locator stands right before the end record, the 64-bit end record
// it points to states the directory, whatever the 32-bit fields hold: zip writing its standard input to a
// file leaves sizes that fit them and still puts the 64-bit records in between.
struct ZipEnd {
    uint64_t directory = 0;
    uint64_t end = 0;
};
std::optional<ZipEnd> zipEndAt(ByteReader& bytes, uint64_t at) {
    std::array<uint8_t, 22> end{};
    if (!peekExact(bytes, at, end)) return std::nullopt;
    if (le16(end, 4) != 0 || le16(end, 6) != 0) return std::nullopt;   // one disk only
    uint64_t size = le32(end, 12);
    uint64_t offset = le32(end, 16);
    uint64_t directoryEnd = at;
    std::array<uint8_t, 20> locator{};
    if (at >= locator.size() && peekRecordAt(bytes, at - locator.size(), "PK\x06\x07")) {
        const uint64_t locatorAt = at - locator.size();
        if (!peekExact(bytes, locatorAt, locator) || le32(locator, 4) != 0 || le32(locator, 16) > 1)
            return std::nullopt;
        // The 64-bit end record ends where the locator starts.
        const uint64_t record = le64(locator, 8);
        std::array<uint8_t, 56> end64{};
        if (record > locatorAt || locatorAt - record < end64.size() || !peekExact(bytes, record, end64) ||
            std::memcmp(end64.data(), "PK\x06\x06", 4) != 0 || le64(end64, 4) != locatorAt - record - 12)
            return std::nullopt;
        const uint64_t entries = le64(end64, 32);
        const uint64_t size64 = le64(end64, 40);
        const uint64_t offset64 = le64(end64, 48);
        if (le32(end64, 16) != 0 || le32(end64, 20) != 0 || le64(end64, 24) != entries) return std::nullopt;
        // Each central header takes 46 bytes at least; a 32-bit field that is not all ones states the same.
        if (entries > size64 / 46) return std::nullopt;
        const auto agrees = [](uint64_t narrow, uint64_t allOnes, uint64_t wide) {
            return narrow == allOnes || narrow == wide;
        };
        if (!agrees(size, 0xFFFFFFFF, size64) || !agrees(offset, 0xFFFFFFFF, offset64) ||
            !agrees(le16(end, 8), 0xFFFF, entries) || !agrees(le16(end, 10), 0xFFFF, entries))
            return std::nullopt;
        size = size64;
        offset = offset64;
        directoryEnd = record;
    } else if (offset == 0xFFFFFFFF || size == 0xFFFFFFFF) {
        return std::nullopt;   // a 64-bit archive without its locator
    }
    if (offset > directoryEnd || directoryEnd - offset != size) return std::nullopt;
    if (size != 0 && !peekRecordAt(bytes, offset, "PK\x01\x02")) return std::nullopt;
    return ZipEnd{offset, at + end.size() + le16(end, 20)};
}

// A local header's ZIP64 extra field: whether it stands there, and the 64-bit compressed size it holds (after
// the 64-bit original size) when it is long enough for both.
struct Zip64Extra {
    bool present = false;
    std::optional<uint64_t> compressed;
};
std::optional<Zip64Extra> zip64Extra(ByteReader& bytes, uint64_t extra, uint64_t extraBytes) {
    for (uint64_t at = extra; at + 4 <= extra + extraBytes;) {
        std::array<uint8_t, 4> field{};
        if (!bytes.ReadExact(at, field)) return std::nullopt;
        const uint64_t size = le16(field, 2);
        if (le16(field, 0) == 0x0001) {
            if (size < 16) return Zip64Extra{true, std::nullopt};
            std::array<uint8_t, 16> sizes{};
            if (!bytes.ReadExact(at + 4, sizes)) return std::nullopt;
            return Zip64Extra{true, le64(sizes, 8)};
        }
        at += 4 + size;
    }
    return Zip64Extra{};
}

// Where the data descriptor after an entry's data ends, when it states the data's size: with or without its
// signature, 32- or 64-bit sizes.
std::optional<uint64_t> descriptorEnd(ByteReader& bytes, uint64_t at, uint64_t compressed, bool zip64) {
    std::array<uint8_t, 24> d{};
    const size_t held = bytes.Read(at, d);
    const size_t signature = held >= 4 && std::memcmp(d.data(), "PK\x07\x08", 4) == 0 ? 4 : 0;
    const size_t sizes = signature + 4;   // past the CRC-32
    if (zip64) {
        if (held >= sizes + 16 && le64(d, sizes) == compressed) return at + sizes + 16;
    } else if (held >= sizes + 8 && le32(d, sizes) == static_cast<uint32_t>(compressed)) {
        return at + sizes + 8;
    }
    return std::nullopt;
}

// A stored (or encrypted) entry with a descriptor states its size nowhere before it: the first signed
// descriptor whose size is the distance from the data's start ends it, however far on the medium that is.
// The descriptors met on the way are remembered by the start each would close (in the carve's memory when
// the candidate has one), so a later entry, of this candidate or of the next ones, takes its descriptor from
// there and searches only past what was searched before.
std::optional<uint64_t> storedDescriptorEnd(ByteReader& bytes, uint64_t data, bool zip64, const Candidate& candidate) {
    DescriptorMemory own;
    DescriptorMemory& memory = candidate.memory != nullptr ? candidate.memory->descriptors : own;
    const uint64_t base = candidate.memory != nullptr ? candidate.mediumOffset : 0;
    const uint64_t start = base + data;
    constexpr uint64_t kSigned32 = 16, kSigned64 = 24;   // a signed descriptor's bytes
    const auto closingEnd = [&](uint64_t descriptor) { return descriptor - base + (zip64 ? kSigned64 : kSigned32); };
    SearchedStretch& searched = memory.searched;
    if (!searched.MoveTo(start)) {
        memory.closes32.clear();
        memory.closes64.clear();
    } else if (memory.closes32.size() + memory.closes64.size() >= DescriptorMemory::kMaxDescriptors) {
        // Descriptors that close a start before this one close nothing any more.
        std::erase_if(memory.closes32, [&](const auto& kept) { return kept.first < start; });
        std::erase_if(memory.closes64, [&](const auto& kept) { return kept.first < start; });
        searched.full = false;
    }
    auto& closes = zip64 ? memory.closes64 : memory.closes32;
    if (const auto kept = closes.find(start); kept != closes.end()) return closingEnd(kept->second);
    const std::string_view patterns[] = {std::string_view("PK\x07\x08", 4)};
    PatternScan scan(bytes, searched.to - base, UINT64_MAX, patterns);
    bool remembering = !searched.full;
    while (const auto match = scan.Next()) {
        const uint64_t at = base + match->offset;
        std::array<uint8_t, kSigned64> d{};
        const size_t held = bytes.Peek(match->offset, d);
        const uint64_t size64 = held >= kSigned64 ? le64(d, 8) : UINT64_MAX;
        const uint64_t size32 = held >= kSigned32 ? le32(d, 8) : UINT64_MAX;
        const bool closes64 = size64 <= at - searched.from;
        const bool closes32 = size32 <= at - searched.from;
        if (remembering && (closes64 || closes32)) {
            if (memory.closes32.size() + memory.closes64.size() + 2 > DescriptorMemory::kMaxDescriptors) {
                searched.full = true;
                remembering = false;
            } else {
                if (closes64) memory.closes64.emplace(at - size64, at);
                if (closes32) memory.closes32.emplace(at - size32, at);
            }
        }
        if (remembering) searched.to = at + 1;
        if (zip64 ? closes64 && at - size64 == start : closes32 && at - size32 == start) return closingEnd(at);
    }
    if (remembering) searched.to = std::max(searched.to, base + bytes.Limit());
    return std::nullopt;
}

// The entry whose local header is at `at`: where the next record begins; nothing when no whole entry stands
// there.
std::optional<uint64_t> entryEnd(ByteReader& bytes, uint64_t at, std::vector<uint8_t>& scratch, const Candidate& candidate) {
    std::array<uint8_t, 30> head{};
    if (!bytes.ReadExact(at, head)) return std::nullopt;
    const uint16_t flags = le16(head, 6);
    const uint16_t method = le16(head, 8);
    const uint64_t extra = at + head.size() + le16(head, 26);
    const uint64_t data = extra + le16(head, 28);
    uint64_t compressed = le32(head, 18);
    // The ZIP64 extra field makes the descriptor's sizes 64-bit, whatever the header's own fields hold: some
    // writers set them all ones, others leave them 0 when the sizes follow the data.
    const auto extraField = zip64Extra(bytes, extra, le16(head, 28));
    if (!extraField) return std::nullopt;
    const bool zip64 = extraField->present;
    if (compressed == 0xFFFFFFFF || le32(head, 22) == 0xFFFFFFFF) {
        if (!extraField->compressed) return std::nullopt;
        compressed = *extraField->compressed;
    }
    if ((flags & kDataDescriptorFlag) == 0) return compressed <= UINT64_MAX - data ? std::optional(data + compressed) : std::nullopt;
    // The sizes follow the data: a deflated entry ends where its stream does, a stored or encrypted one at
    // its descriptor.
    if (method == kDeflated && (flags & kEncryptedFlag) == 0) {
        StreamMemory* const memory = candidate.memory != nullptr ? &candidate.memory->deflate : nullptr;
        const DeflateStream stream = inflateStream(bytes, data, scratch, memory, candidate.mediumOffset);
        if (stream.state != Inflated::Whole) return std::nullopt;
        return descriptorEnd(bytes, stream.end, stream.end - data, zip64);
    }
    if (compressed != 0 && compressed <= UINT64_MAX - data) return descriptorEnd(bytes, data + compressed, compressed, zip64);
    return storedDescriptorEnd(bytes, data, zip64, candidate);
}

// A central header whose local header offset reads 0xFFFFFFFF keeps the offset in its ZIP64 extra field,
// after the 64-bit sizes the header marks the same way (each 8 bytes, only when its 32-bit field is all ones).
std::optional<uint64_t> zip64LocalOffset(ByteReader& bytes, std::span<const uint8_t> central, uint64_t extra,
                                         uint64_t extraBytes) {
    uint64_t skip = 0;
    if (le32(central, 24) == 0xFFFFFFFF) skip += 8;   // original size
    if (le32(central, 20) == 0xFFFFFFFF) skip += 8;   // compressed size
    for (uint64_t at = extra; at + 4 <= extra + extraBytes;) {
        std::array<uint8_t, 4> field{};
        if (!bytes.ReadExact(at, field)) return std::nullopt;
        const uint64_t size = le16(field, 2);
        if (le16(field, 0) == 0x0001) {
            std::array<uint8_t, 8> offset{};
            if (skip + offset.size() > size || !bytes.ReadExact(at + 4 + skip, offset)) return std::nullopt;
            return le64(offset, 0);
        }
        at += 4 + size;
    }
    return std::nullopt;
}

// The central directory from `at` on: its headers, a digital signature, the 64-bit end record and its
// locator, then the end record, which must name `at` as the directory's start. Collects the local header
// offsets the directory lists.
struct DirectoryWalk {
    bool reachedEnd = false;        // an end record stands right after the directory
    std::optional<uint64_t> end;    // and it closes this archive here
};
DirectoryWalk directoryToEnd(ByteReader& bytes, uint64_t at, std::vector<uint64_t>& locals) {
    const uint64_t directory = at;
    for (uint64_t entry = 0; recordAt(bytes, at, "PK\x01\x02"); ++entry) {
        std::array<uint8_t, 46> head{};
        if (entry == kMaxZipEntries || !bytes.ReadExact(at, head)) return {};
        uint64_t local = le32(head, 42);
        const uint64_t extra = at + head.size() + le16(head, 28);
        if (local == 0xFFFFFFFF) local = zip64LocalOffset(bytes, head, extra, le16(head, 30)).value_or(0);
        if (local != 0) locals.push_back(local);
        at += head.size() + uint64_t{le16(head, 28)} + le16(head, 30) + le16(head, 32);
    }
    if (recordAt(bytes, at, "PK\x05\x05")) {
        std::array<uint8_t, 6> head{};
        if (!bytes.ReadExact(at, head)) return {};
        at += head.size() + le16(head, 4);
    }
    if (recordAt(bytes, at, "PK\x06\x06")) {
        std::array<uint8_t, 12> head{};
        if (!bytes.ReadExact(at, head) || le64(head, 4) > kZipResumeBytes) return {};
        at += head.size() + le64(head, 4);
        if (recordAt(bytes, at, "PK\x06\x07")) at += 20;
    }
    if (!recordAt(bytes, at, "PK\x05\x06")) return {};
    const auto end = zipEndAt(bytes, at);
    if (!end || end->directory != directory) return {true, std::nullopt};
    return {true, end->end};
}

// Where the walk met bytes that are no record (at `at`): the first end record within reach that closes this
// start. The end records met are remembered (in the carve's memory when the candidate has one), so the next
// candidate looks at them again without searching their stretch again.
std::optional<ZipEnd> resumedEnd(ByteReader& bytes, uint64_t at, const Candidate& candidate) {
    MarkMemory own;
    MarkMemory& memory = candidate.memory != nullptr ? candidate.memory->zipEnds : own;
    const uint64_t base = candidate.memory != nullptr ? candidate.mediumOffset : 0;
    const uint64_t from = base + at;
    const uint64_t positionsEnd = from + kZipResumeBytes - 3;   // where a whole record may begin
    SearchedStretch& searched = memory.searched;
    if (!searched.MoveTo(from)) {
        memory.marks.clear();
    } else {
        memory.marks.erase(memory.marks.begin(), std::lower_bound(memory.marks.begin(), memory.marks.end(), from));
        searched.full = false;
    }
    for (const uint64_t mark : memory.marks) {
        if (mark >= positionsEnd) return std::nullopt;
        if (const auto closing = zipEndAt(bytes, mark - base)) return closing;
    }
    if (searched.to >= positionsEnd) return std::nullopt;
    const std::string_view patterns[] = {std::string_view("PK\x05\x06", 4)};
    PatternScan scan(bytes, searched.to - base, positionsEnd - base, patterns, at + kZipResumeBytes);
    bool remembering = !searched.full;
    while (const auto record = scan.Next()) {
        if (remembering && memory.marks.size() == MarkMemory::kMaxMarks) searched.full = true, remembering = false;
        if (remembering) {
            memory.marks.push_back(base + record->offset);
            searched.to = base + record->offset + 1;
        }
        if (const auto closing = zipEndAt(bytes, record->offset)) return closing;
    }
    if (remembering) searched.to = std::max(searched.to, std::min(positionsEnd, base + bytes.Limit()));
    return std::nullopt;
}

// RAR 5 numbers: 7 bits a byte, low first, at most 10 bytes.
std::optional<uint64_t> vint(ByteReader& bytes, uint64_t& at) {
    uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        const std::span<const uint8_t> b = bytes.View(at++, 1);
        if (b.empty()) return std::nullopt;
        value |= uint64_t{b[0] & 0x7Fu} << shift;
        if ((b[0] & 0x80) == 0) return value;
    }
    return std::nullopt;
}

Measurement rar5(ByteReader& bytes) {
    uint64_t at = 8;
    for (int block = 0; block < kMaxRarBlocks; ++block) {
        uint64_t p = at + 4;   // CRC32
        const auto headerSize = vint(bytes, p);
        if (!headerSize || *headerSize == 0 || *headerSize > (2u << 20)) return {};
        const uint64_t headerEnd = p + *headerSize;
        const auto type = vint(bytes, p);
        const auto flags = vint(bytes, p);
        if (!type || !flags) return {};
        if ((*flags & 1) != 0 && !vint(bytes, p)) return {};   // extra area size
        uint64_t data = 0;
        if ((*flags & 2) != 0) {
            const auto size = vint(bytes, p);
            if (!size) return {};
            data = *size;
        }
        if (*type == 5) return {std::min(headerEnd, bytes.Limit()), {}};   // end of archive
        if (*type < 1 || *type > 5) return {};
        if (data > UINT64_MAX - headerEnd) return {};
        at = headerEnd + data;
        if (at >= bytes.Limit()) return {bytes.Limit(), {}};
    }
    return {};
}

Measurement rar4(ByteReader& bytes) {
    uint64_t at = 7;   // the marker block
    for (int block = 0; block < kMaxRarBlocks; ++block) {
        std::array<uint8_t, 36> head{};
        const size_t held = bytes.Read(at, head);
        if (held < 7) return at >= bytes.Limit() ? Measurement{bytes.Limit(), {}} : Measurement{};
        const uint8_t type = head[2];
        const uint16_t flags = le16(head, 3);
        const uint64_t size = le16(head, 5);
        if (type < 0x72 || type > 0x7B || size < 7) return {};
        if (type == 0x7B) return {std::min(at + size, bytes.Limit()), {}};
        uint64_t data = 0;
        if ((flags & 0x8000) != 0 || type == 0x74) {
            if (held < 11) return {};
            data = le32(head, 7);
            if (type == 0x74 && (flags & 0x100) != 0 && held >= 36) data |= uint64_t{le32(head, 32)} << 32;
        }
        if (data > UINT64_MAX - size - at) return {};
        at += size + data;
        if (at >= bytes.Limit()) return {bytes.Limit(), {}};
    }
    return {};
}

Measurement headerSize(ByteReader& bytes, std::span<const uint8_t> signature, size_t sizeAt) {
    std::array<uint8_t, 128> head{};
    if (!bytes.ReadExact(0, head) || !std::equal(signature.begin(), signature.end(), head.begin())) return {};
    const uint64_t length = le32(head, sizeAt);
    if (length == 0) return {};
    return {std::min<uint64_t>(length, bytes.Limit()), {}};
}

}  // namespace

// ZIP: along its own records. The local headers one after another (each entry's data by the sizes its header
// states, or by its deflate stream and the data descriptor after it), then the central directory and the end
// record, which must point back at that directory: an end record that names another start (the local header
// of a later entry of an archive is such a start) does not end this archive. Where the walk meets bytes that
// are no record, the first end record within reach that leads back to this start ends it.
Measurement CheckZip(ByteReader& bytes, const Candidate& candidate) {
    if (!recordAt(bytes, 0, "PK\x03\x04")) return {};
    std::vector<uint8_t> scratch(64u << 10);
    std::vector<uint64_t> locals;
    uint64_t at = 0;
    for (uint64_t entry = 0; entry < kMaxZipEntries && recordAt(bytes, at, "PK\x03\x04"); ++entry) {
        const auto next = entryEnd(bytes, at, scratch, candidate);
        if (!next) break;
        at = *next;
    }
    if (recordAt(bytes, at, "PK\x06\x08")) {   // archive extra data (encrypted directories)
        std::array<uint8_t, 8> head{};
        if (bytes.ReadExact(at, head)) at += head.size() + le32(head, 4);
    }
    const DirectoryWalk walk = directoryToEnd(bytes, at, locals);
    // A directory walked whole to an end record that names another start: this is no archive's start.
    if (walk.reachedEnd && !walk.end) return {};
    std::optional<uint64_t> end = walk.end;
    if (!end) {
        locals.clear();
        const auto closing = resumedEnd(bytes, at, candidate);
        if (!closing) return {};
        end = closing->end;
        directoryToEnd(bytes, closing->directory, locals);   // the entries it lists, as far as they read
    }
    std::sort(locals.begin(), locals.end());
    locals.erase(std::unique(locals.begin(), locals.end()), locals.end());
    const uint64_t length = std::min(*end, bytes.Limit());
    while (!locals.empty() && locals.back() >= length) locals.pop_back();
    return {length, {}, std::move(locals)};
}

// RAR 4 ("Rar!" 1A 07 00) and RAR 5 ("Rar!" 1A 07 01 00): block after block to the end-of-archive block.
Measurement CheckRar(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 8> head{};
    if (!bytes.ReadExact(0, head) || std::memcmp(head.data(), "Rar!\x1A\x07", 6) != 0) return {};
    if (head[6] == 0x01 && head[7] == 0x00) return rar5(bytes);
    if (head[6] == 0x00) return rar4(bytes);
    return {};
}

Measurement CheckCab(ByteReader& bytes, const Candidate&) {
    static constexpr std::array<uint8_t, 4> kSignature{'M', 'S', 'C', 'F'};
    return headerSize(bytes, kSignature, 8);
}

Measurement CheckDbx(ByteReader& bytes, const Candidate&) {
    static constexpr std::array<uint8_t, 4> kSignature{0xCF, 0xAD, 0x12, 0xFE};
    return headerSize(bytes, kSignature, 124);
}

}  // namespace kv::carve
