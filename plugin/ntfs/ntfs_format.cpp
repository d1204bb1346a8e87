// NTFS boot sector, FILE record, attribute, run-list and name parsing, and the folder-path rebuilding.
#include "ntfs/ntfs_format.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace kv::ntfs {

namespace {

// Offset and length checked without adding first: the range [offset, offset + length) lies in size.
bool fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Reads `characters` little-endian 16-bit units starting at `offset`, two bytes each, with no
// surrogate checks. Each caller first proves with fits that the whole range lies in `bytes`.
std::u16string utf16At(std::span<const uint8_t> bytes, size_t offset, size_t characters) {
    std::u16string text(characters, u'\0');
    for (size_t i = 0; i < characters; ++i) text[i] = static_cast<char16_t>(le16(bytes, offset + 2 * i));
    return text;
}

// The header of an NTFS 3.1 record carries its own number here, after an update-sequence array that
// starts at 0x30 or later.
constexpr size_t kStatedNumberOffset = 0x2C;
// statedRecordNumber treats a record whose update-sequence array starts before this offset as
// carrying no number and answers nullopt for it.
constexpr uint16_t kFirstUsaOffsetWithNumber = 0x30;
// The bytes the record was given on the medium.
constexpr size_t kAllocatedSizeOffset = 0x1C;

// FILETIME of 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

}  // namespace

// Accepts a sector only with the NTFS name at byte 3 and the 0xAA55 signature at byte 510. It then
// derives each geometry value and rejects any that cannot describe a volume. Every failure answers
// nullopt, never a partly filled BootSector.
std::optional<BootSector> parseBootSector(std::span<const uint8_t> sector) {
    if (sector.size() < kBootSectorSize) return std::nullopt;
    if (std::memcmp(sector.data() + 3, "NTFS    ", 8) != 0) return std::nullopt;
    if (le16(sector, 510) != 0xAA55) return std::nullopt;

    BootSector boot;
    boot.bytesPerSector = le16(sector, 11);
    // Besides rejecting damage, the range keeps bytesPerSector nonzero, so the division a few
    // lines below cannot divide by zero.
    if (!std::has_single_bit(boot.bytesPerSector) || boot.bytesPerSector < 256 || boot.bytesPerSector > 4096)
        return std::nullopt;

    // Above 0x80 the byte is the negative power of two of the sector count (0xF4 = 4096 sectors).
    const uint8_t clusterByte = sector[13];
    if (clusterByte == 0) return std::nullopt;
    // At or below 0x80 the byte is the sector count itself and must be a power of two (1, 2, 4,
    // ... 128).
    if (clusterByte <= 0x80) {
        if (!std::has_single_bit(clusterByte)) return std::nullopt;
        boot.sectorsPerCluster = clusterByte;
    } else {
        // Example: 0xF8 gives shift 256 - 248 = 8, so 256 sectors. The cap of 20 keeps 1u << shift
        // well inside 32 bits before the cluster-size check.
        const unsigned shift = 256u - clusterByte;
        if (shift > 20) return std::nullopt;
        boot.sectorsPerCluster = 1u << shift;
    }
    // The product is taken in 64 bits, so 4096 bytes times 2^20 sectors cannot overflow before
    // kMaxClusterBytes lets it narrow to 32 bits.
    const uint64_t clusterBytes = uint64_t{boot.bytesPerSector} * boot.sectorsPerCluster;
    if (clusterBytes > kMaxClusterBytes) return std::nullopt;
    boot.clusterBytes = static_cast<uint32_t>(clusterBytes);

    boot.totalSectors = le64(sector, 40);
    // Rejects a sector count whose size in bytes would not fit in 64 bits.
    if (boot.totalSectors > UINT64_MAX / boot.bytesPerSector) return std::nullopt;
    // The division drops a partial last cluster, and a volume smaller than one cluster is refused.
    // Example: 1000 sectors at 8 per cluster gives 125 clusters.
    boot.clusterCount = boot.totalSectors / boot.sectorsPerCluster;
    if (boot.clusterCount == 0) return std::nullopt;
    boot.mftLcn = le64(sector, 48);
    boot.mftMirrorLcn = le64(sector, 56);
    // The starting clusters of both the MFT and its mirror must lie inside the volume.
    if (boot.mftLcn >= boot.clusterCount || boot.mftMirrorLcn >= boot.clusterCount) return std::nullopt;

    // Negative: 2^-n bytes (0xF6 = 1024); positive: that many clusters.
    const auto recordByte = static_cast<int8_t>(sector[64]);
    uint64_t recordBytes = 0;
    if (recordByte < 0) {
        const int shift = -recordByte;
        // A shift above 16 is refused here, before the power-of-two and kMin/kMaxRecordBytes range
        // check below.
        if (shift > 16) return std::nullopt;
        recordBytes = uint64_t{1} << shift;
    } else {
        // Example: a byte of 1 with 4096-byte clusters gives 4096-byte records, still subject to
        // the range check.
        recordBytes = uint64_t(recordByte) * clusterBytes;
    }
    if (!std::has_single_bit(recordBytes) || recordBytes < kMinRecordBytes || recordBytes > kMaxRecordBytes)
        return std::nullopt;
    boot.recordBytes = static_cast<uint32_t>(recordBytes);
    boot.serialNumber = le64(sector, 72);
    return boot;
}

// Checks the record's shape, then checks that every stride ends with the update sequence number,
// and only then restores the saved bytes. A Torn record is therefore left unchanged, and the
// header fields are read from the repaired bytes.
RecordState fixRecord(std::span<uint8_t> record, RecordHeader& header) {
    if (record.size() < kMinRecordBytes || record.size() % kFixupStride != 0) return RecordState::Corrupt;
    if (std::memcmp(record.data(), "FILE", 4) != 0) return RecordState::NotRecord;
    const uint16_t usaOffset = le16(record, 4);
    const uint16_t usaCount = le16(record, 6);
    // Example: a record of two strides needs usaCount 3, the sequence number plus two saved pairs.
    // The whole array must end before the first stride's own last two bytes.
    const size_t strides = record.size() / kFixupStride;
    // The array holds the sequence number and one saved pair per stride, inside the first stride.
    if (usaCount != strides + 1 || usaOffset < 0x28 || usaOffset % 2 != 0 ||
        !fits(usaOffset, 2u * usaCount, kFixupStride - 2))
        return RecordState::Corrupt;
    const uint8_t usn0 = record[usaOffset];
    const uint8_t usn1 = record[usaOffset + 1];
    for (size_t i = 0; i < strides; ++i) {
        const size_t tail = (i + 1) * kFixupStride - 2;
        if (record[tail] != usn0 || record[tail + 1] != usn1) return RecordState::Torn;
    }
    // Restores each stride's last two bytes from its saved pair, in a second pass that begins only
    // after the first pass has matched every tail.
    for (size_t i = 0; i < strides; ++i) {
        const size_t tail = (i + 1) * kFixupStride - 2;
        record[tail] = record[usaOffset + 2 + 2 * i];
        record[tail + 1] = record[usaOffset + 3 + 2 * i];
    }

    header.sequence = le16(record, 16);
    header.linkCount = le16(record, 18);
    header.firstAttributeOffset = le16(record, 20);
    header.flags = le16(record, 22);
    header.bytesInUse = le32(record, 24);
    header.baseReference = le64(record, 32);
    // Lets walkAttributes start at firstAttributeOffset. That offset is 8-aligned, lies past the
    // array, and leaves at least 8 bytes before bytesInUse, which itself fits the buffer.
    if (header.bytesInUse > record.size() || header.firstAttributeOffset % 8 != 0 ||
        header.firstAttributeOffset < usaOffset + 2u * usaCount || !fits(header.firstAttributeOffset, 8, header.bytesInUse))
        return RecordState::Corrupt;
    return RecordState::Good;
}

// Answers nullopt for a short or non-FILE buffer, or for one whose array lies before the number
// field. The number is read raw, without fixups.
std::optional<uint32_t> statedRecordNumber(std::span<const uint8_t> record) {
    if (record.size() < kStatedNumberOffset + 4 || std::memcmp(record.data(), "FILE", 4) != 0) return std::nullopt;
    if (le16(record, 4) < kFirstUsaOffsetWithNumber) return std::nullopt;
    return le32(record, kStatedNumberOffset);
}

// Accepts the record size the header claims only when it is a power of two within the limits and
// usaCount matches it. Example: a claimed size of two strides needs usaCount 3.
std::optional<uint32_t> statedRecordBytes(std::span<const uint8_t> record) {
    if (record.size() < kAllocatedSizeOffset + 4 || std::memcmp(record.data(), "FILE", 4) != 0) return std::nullopt;
    const uint32_t allocated = le32(record, kAllocatedSizeOffset);
    if (!std::has_single_bit(allocated) || allocated < kMinRecordBytes || allocated > kMaxRecordBytes ||
        le16(record, 6) != allocated / kFixupStride + 1)
        return std::nullopt;
    return allocated;
}

// Stands when the record names this number or names none. SaysNothing when it names 0 for another
// number. Refutes for a non-FILE buffer or a different nonzero number. Only the low 32 bits of
// `number` are compared.
PlaceWitness witnessOfPlace(std::span<const uint8_t> record, uint64_t number) {
    if (record.size() < 4 || std::memcmp(record.data(), "FILE", 4) != 0) return PlaceWitness::Refutes;
    const std::optional<uint32_t> stated = statedRecordNumber(record);
    if (!stated || *stated == static_cast<uint32_t>(number)) return PlaceWitness::Stands;
    return *stated == 0 ? PlaceWitness::SaysNothing : PlaceWitness::Refutes;
}

bool isRecordAtItsPlace(std::span<const uint8_t> record, uint64_t number) {
    switch (witnessOfPlace(record, number)) {
        case PlaceWitness::Stands: return true;
        case PlaceWitness::Refutes: return false;
        case PlaceWitness::SaysNothing: break;
    }
    // The flags word lies in the first sector, before its closing bytes.
    constexpr size_t kFlagsOffset = 22;
    // When the record names 0 for some other number, it counts as in place only if bit 0x0001 of
    // its flags word is clear.
    return record.size() >= kFlagsOffset + 2 && (le16(record, kFlagsOffset) & 0x0001) == 0;
}

// Walks attributes from firstAttributeOffset up to the smaller of bytesInUse and the buffer size.
// It answers true only on reaching the end marker, and false on any malformed header. Attributes
// already pushed stay in `out` on failure. Values and run lists are spans into `record`, which
// must outlive them.
bool walkAttributes(std::span<const uint8_t> record, const RecordHeader& header, std::vector<Attribute>& out) {
    const uint32_t end = std::min<uint32_t>(header.bytesInUse, static_cast<uint32_t>(record.size()));
    uint32_t offset = header.firstAttributeOffset;
    // Only 4 bytes are needed to read the type, so an end marker close to the end is still found.
    // Any other attribute needs its 16-byte common header.
    while (fits(offset, 4, end)) {
        const uint32_t type = le32(record, offset);
        if (type == kAttrEnd) return true;
        if (!fits(offset, 16, end)) return false;
        const uint32_t length = le32(record, offset + 4);
        // A length of at least 24 means `offset` always advances, so the loop ends.
        if (length < 24 || length % 8 != 0 || !fits(offset, length, end)) return false;
        const auto bytes = record.subspan(offset, length);

        Attribute a;
        a.type = type;
        a.offset = offset;
        a.length = length;
        a.nonResident = bytes[8] != 0;
        const uint8_t nameLength = bytes[9];
        const uint16_t nameOffset = le16(bytes, 10);
        a.flags = le16(bytes, 12);
        a.id = le16(bytes, 14);
        if (nameLength != 0) {
            if (!fits(nameOffset, 2u * nameLength, length)) return false;
            a.name = utf16At(bytes, nameOffset, nameLength);
        }
        if (!a.nonResident) {
            const uint32_t valueLength = le32(bytes, 16);
            const uint16_t valueOffset = le16(bytes, 20);
            if (!fits(valueOffset, valueLength, length)) return false;
            a.value = bytes.subspan(valueOffset, valueLength);
        } else {
            // A non-resident header needs 64 bytes, reaching past initializedSize at byte 56.
            if (length < 64) return false;
            a.lowestVcn = le64(bytes, 16);
            a.highestVcn = le64(bytes, 24);
            const uint16_t runOffset = le16(bytes, 32);
            a.compressionUnit = le16(bytes, 34);
            a.allocatedSize = le64(bytes, 40);
            a.dataSize = le64(bytes, 48);
            a.initializedSize = le64(bytes, 56);
            // The run list spans from runOffset to the attribute's end. decodeRuns stops at the
            // first zero head byte inside it.
            if (runOffset < 64 || runOffset > length) return false;
            a.runList = bytes.subspan(runOffset);
        }
        out.push_back(std::move(a));
        offset += length;
    }
    // Ran off the bytes in use without the end marker.
    return false;
}

// Each head byte's low nibble counts the length bytes and its high nibble the offset bytes.
// Offsets are signed deltas from the previous run's LCN. Example: 21 10 00 04 gives 16 clusters at
// LCN 0x400 (1024). Answers true at a zero head or at the end of the bytes. On false, the runs
// already decoded stay in `runs`.
bool decodeRuns(std::span<const uint8_t> runList, uint64_t startVcn, uint64_t volumeClusters,
                std::vector<DataRun>& runs) {
    uint64_t vcn = startVcn;
    int64_t lcn = 0;
    size_t pos = 0;
    while (pos < runList.size()) {
        const uint8_t head = runList[pos];
        if (head == 0) return true;
        const size_t lengthBytes = head & 0x0F;
        const size_t offsetBytes = head >> 4;
        if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8) return false;
        if (!fits(pos + 1, lengthBytes + offsetBytes, runList.size())) return false;
        const uint64_t clusters = leBytes(runList, pos + 1, lengthBytes);
        // A length whose top bit is set reads as negative: damage, as is an empty run. A sparse run has no
        // clusters on the volume, so only a run with an offset must fit the volume.
        if (clusters == 0 || (clusters >> (8 * lengthBytes - 1)) != 0) return false;
        if (vcn > UINT64_MAX - clusters) return false;

        DataRun run;
        run.vcn = vcn;
        run.clusterCount = clusters;
        // A sparse run leaves `lcn` untouched, so the next run's delta counts from the last run
        // that has clusters.
        if (offsetBytes == 0) {
            run.sparse = true;
        } else {
            uint64_t raw = leBytes(runList, pos + 1 + lengthBytes, offsetBytes);
            // Sign-extends a short offset. Example: a single byte F0 becomes -16, moving 16
            // clusters back from the previous run.
            if (offsetBytes < 8 && (raw >> (8 * offsetBytes - 1)) != 0) raw |= ~uint64_t{0} << (8 * offsetBytes);
            const auto delta = static_cast<int64_t>(raw);
            // The overflow is checked before adding, since signed overflow is undefined.
            if ((delta > 0 && lcn > INT64_MAX - delta) || (delta < 0 && lcn < INT64_MIN - delta)) return false;
            lcn += delta;
            // The whole run must lie inside the volume. Subtracting from volumeClusters, rather
            // than adding to lcn, avoids overflow.
            if (lcn < 0 || static_cast<uint64_t>(lcn) >= volumeClusters ||
                clusters > volumeClusters - static_cast<uint64_t>(lcn))
                return false;
            run.lcn = static_cast<uint64_t>(lcn);
        }
        runs.push_back(run);
        vcn += clusters;
        pos += 1 + lengthBytes + offsetBytes;
    }
    return true;
}

// Each entry needs 26 header bytes and states its own length at byte 4. A length below 26 is
// refused, so a zero length cannot loop forever. Entries parsed before a failure stay in `out`.
bool parseAttributeList(std::span<const uint8_t> value, std::vector<AttributeListEntry>& out) {
    size_t pos = 0;
    while (pos < value.size()) {
        if (!fits(pos, 26, value.size())) return false;
        const uint16_t length = le16(value, pos + 4);
        if (length < 26 || !fits(pos, length, value.size())) return false;
        const auto bytes = value.subspan(pos, length);
        AttributeListEntry e;
        e.type = le32(bytes, 0);
        const uint8_t nameLength = bytes[6];
        const uint8_t nameOffset = bytes[7];
        e.lowestVcn = le64(bytes, 8);
        e.reference = le64(bytes, 16);
        e.id = le16(bytes, 24);
        if (nameLength != 0) {
            if (!fits(nameOffset, 2u * nameLength, length)) return false;
            e.name = utf16At(bytes, nameOffset, nameLength);
        }
        out.push_back(std::move(e));
        pos += length;
    }
    return true;
}

// The fixed part is 66 bytes: the character count is at byte 64, the namespace at 65, and the name
// follows. An empty name is refused.
std::optional<FileName> parseFileName(std::span<const uint8_t> value) {
    if (value.size() < 66) return std::nullopt;
    FileName name;
    name.parentReference = le64(value, 0);
    name.creationTime = le64(value, 8);
    name.modificationTime = le64(value, 16);
    name.dataSize = le64(value, 48);
    name.fileFlags = le32(value, 56);
    const uint8_t characters = value[64];
    name.nameSpace = value[65];
    if (characters == 0 || !fits(66, 2u * characters, value.size())) return std::nullopt;
    name.name = utf16At(value, 66, characters);
    return name;
}

// Answers the first name outside the DOS namespace, or the first name when all are DOS, or null
// for no names.
const FileName* preferredName(const std::vector<FileName>& names) {
    for (const FileName& n : names)
        if (n.nameSpace != kNameDos) return &n;
    return names.empty() ? nullptr : &names.front();
}

// FILETIME counts 100 ns units. Times at or before 1970 clamp to 0, otherwise whole seconds.
// Example: kUnixEpochFileTime + 10000000 gives 1.
int64_t fileTimeToUnix(uint64_t fileTime) {
    if (fileTime <= kUnixEpochFileTime) return 0;
    return static_cast<int64_t>((fileTime - kUnixEpochFileTime) / 10000000u);
}

bool sequenceMatches(const FolderRecord& folder, uint16_t parentSequence) {
    // Volumes of old versions leave the sequence 0 in references.
    if (parentSequence == 0 || parentSequence == folder.sequence) return true;
    // A folder record still in use must carry exactly the referenced sequence.
    if (folder.inUse) return false;
    // Freeing the record counted its sequence on, skipping 0.
    const uint16_t next = parentSequence == 0xFFFF ? 1 : static_cast<uint16_t>(parentSequence + 1);
    // Example: a reference with sequence 5 matches a freed folder now at 6, and 0xFFFF matches 1.
    return next == folder.sequence;
}

// Stores the folder with the path it had when met, built from its parent's pathWhenMet. A parent
// under the root, unknown, or with a mismatched sequence falls back to the root, as does a path
// longer than kMaxPathBytes. The root record itself is never stored. A later folder with the same
// record number replaces the earlier one.
std::string FolderPaths::add(FolderRecord folder) {
    const uint64_t record = folder.record;
    if (record == kRootRecord) return root_ + "\\" + folder.name;
    const bool underRoot = recordOf(folder.parentReference) == kRootRecord;
    const Node* parent = underRoot ? nullptr : resolveParent(folder.parentReference);
    std::string path = (parent != nullptr ? parent->pathWhenMet : root_) + "\\" + folder.name;
    if (path.size() > kMaxPathBytes) path = root_ + "\\" + folder.name;
    Node node;
    node.folder = std::move(folder);
    node.pathWhenMet = path;
    folders_.insert_or_assign(record, std::move(node));
    return path;
}

// Looks up by record number and accepts the entry only when sequenceMatches. The pointer refers to
// a node inside folders_.
FolderPaths::Node* FolderPaths::resolveParent(uint64_t parentReference) {
    const auto it = folders_.find(recordOf(parentReference));
    if (it == folders_.end() || !sequenceMatches(it->second.folder, sequenceOf(parentReference))) return nullptr;
    return &it->second;
}

// Example: parent record 0x1a2b gives root\Folder1a2b. The sequence is not part of the name.
std::string FolderPaths::orphanFolder(uint64_t parentReference) const {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(recordOf(parentReference)));
    return root_ + "\\Folder" + hex;
}

// Builds the path once and caches it in the node's `path`. Every node climbed on the way also gets
// its path cached, so later calls only read.
const std::string& FolderPaths::pathOf(Node& start) {
    if (start.path) return *start.path;
    // Climb to the first ancestor whose path is known, the root, or a parent that cannot be had; a parent
    // already on the climb closes a loop, which is cut there.
    std::vector<Node*> chain{&start};
    std::unordered_set<const Node*> onChain{&start};
    std::string base;
    for (;;) {
        Node& top = *chain.back();
        const uint64_t parent = top.folder.parentReference;
        if (recordOf(parent) == kRootRecord) {
            base = root_;
            break;
        }
        Node* up = resolveParent(parent);
        // A missing parent, a loop, or a climb of kMaxDepth all end the climb at an orphan folder
        // named for the last parent reference reached.
        if (up == nullptr || onChain.count(up) != 0 || chain.size() >= kMaxDepth) {
            base = orphanFolder(parent);
            break;
        }
        if (up->path) {
            base = *up->path;
            break;
        }
        chain.push_back(up);
        onChain.insert(up);
    }
    // Assigns paths from the topmost node down to `start`, each extending the path of the one
    // above.
    for (size_t i = chain.size(); i-- > 0;) {
        Node& node = *chain[i];
        std::string path = base + "\\" + node.folder.name;
        // A path no file system can hold starts again from an orphan folder of its parent.
        if (path.size() > kMaxPathBytes) path = orphanFolder(node.folder.parentReference) + "\\" + node.folder.name;
        node.path = std::move(path);
        base = *node.path;
    }
    return *start.path;
}

// Gives the folder path for a file's parent reference: the root itself, an orphan folder when the
// parent is unknown or its sequence differs, or the parent's cached path.
std::string FolderPaths::folderOf(uint64_t parentReference) {
    if (recordOf(parentReference) == kRootRecord) return root_;
    Node* node = resolveParent(parentReference);
    if (node == nullptr) return orphanFolder(parentReference);
    return pathOf(*node);
}

}  // namespace kv::ntfs
