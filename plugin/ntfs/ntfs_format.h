// NTFS on-medium structures parsed from spans: the boot sector, FILE records with their update-sequence
// fix-ups, attributes, run lists, attribute lists and file names; and the folder paths rebuilt from the
// folder records of an MFT walk.
//
// Everything here is pure: it sees bytes, never a device, so tests and fuzzers feed it directly. Every
// offset and length read from a record is checked against the record before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvane/sectors.h"

namespace kv::ntfs {

// Little-endian loads; the caller has checked that offset + width fits the span.
inline uint64_t leBytes(std::span<const uint8_t> bytes, size_t offset, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}
inline uint16_t le16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(leBytes(bytes, offset, 2));
}
inline uint32_t le32(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(leBytes(bytes, offset, 4));
}
inline uint64_t le64(std::span<const uint8_t> bytes, size_t offset) { return leBytes(bytes, offset, 8); }

inline constexpr size_t kBootSectorSize = 512;
// The update sequence protects every 512 bytes of a record, whatever the sector size.
inline constexpr uint32_t kFixupStride = 512;
inline constexpr uint32_t kMaxClusterBytes = 2u << 20;  // 2 MiB, the largest cluster NTFS formats
inline constexpr uint32_t kMinRecordBytes = 512;
inline constexpr uint32_t kMaxRecordBytes = 64u << 10;

// Record numbers of the system files the walk needs.
inline constexpr uint64_t kMftRecord = 0;
inline constexpr uint64_t kVolumeRecord = 3;  // $Volume: the volume's name and version
inline constexpr uint64_t kRootRecord = 5;
inline constexpr uint64_t kBitmapRecord = 6;
inline constexpr uint64_t kFirstUserRecord = 16;  // below this are the system files and their reserve

// Attribute types.
inline constexpr uint32_t kAttrStandardInformation = 0x10;
inline constexpr uint32_t kAttrList = 0x20;
inline constexpr uint32_t kAttrFileName = 0x30;
inline constexpr uint32_t kAttrVolumeName = 0x60;  // $VOLUME_NAME: the label, UTF-16, resident
inline constexpr uint32_t kAttrData = 0x80;
inline constexpr uint32_t kAttrIndexRoot = 0x90;
inline constexpr uint32_t kAttrIndexAllocation = 0xA0;
inline constexpr uint32_t kAttrEnd = 0xFFFFFFFF;

// Attribute flags.
inline constexpr uint16_t kAttrFlagCompressionMask = 0x00FF;
inline constexpr uint16_t kAttrFlagEncrypted = 0x4000;
inline constexpr uint16_t kAttrFlagSparse = 0x8000;

// File-name namespaces.
inline constexpr uint8_t kNamePosix = 0;
inline constexpr uint8_t kNameWin32 = 1;
inline constexpr uint8_t kNameDos = 2;
inline constexpr uint8_t kNameWin32AndDos = 3;

// An MFT reference: 48-bit record number, 16-bit sequence number.
inline uint64_t recordOf(uint64_t reference) { return reference & 0x0000FFFFFFFFFFFFull; }
inline uint16_t sequenceOf(uint64_t reference) { return static_cast<uint16_t>(reference >> 48); }
inline uint64_t makeReference(uint64_t record, uint16_t sequence) {
    return recordOf(record) | (uint64_t{sequence} << 48);
}

// The boot-sector fields the plug-in uses, checked for what every later computation relies on.
struct BootSector {
    uint16_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusterBytes = 0;
    uint64_t totalSectors = 0;
    uint64_t clusterCount = 0;
    uint64_t mftLcn = 0;
    uint64_t mftMirrorLcn = 0;
    uint32_t recordBytes = 0;
    uint64_t serialNumber = 0;
};

// Whether `sizeBytes` from `firstSector` on lie within the volume (the last sector may be partly used).
inline bool runOnVolume(const BootSector& boot, uint64_t firstSector, uint64_t sizeBytes) {
    const uint64_t sectors = sizeBytes / boot.bytesPerSector + (sizeBytes % boot.bytesPerSector != 0 ? 1 : 0);
    return firstSector < boot.totalSectors && sectors <= boot.totalSectors - firstSector;
}

// nullopt unless the sector is an NTFS boot sector whose sizes are powers of two in range, whose
// sectors-per-cluster byte above 0x80 means 2^(256-n) sectors, and whose MFT lies inside the volume.
std::optional<BootSector> parseBootSector(std::span<const uint8_t> sector);

// What a FILE record is after its fix-ups.
enum class RecordState {
    Good,
    NotRecord,  // no "FILE" signature: never written, or wiped
    Torn,       // a sector's closing bytes do not carry the update sequence number: written half-way
    Corrupt,    // the header's own offsets or sizes do not fit the record
};

struct RecordHeader {
    uint16_t sequence = 0;
    uint16_t linkCount = 0;
    uint16_t firstAttributeOffset = 0;
    uint16_t flags = 0;
    uint32_t bytesInUse = 0;
    uint64_t baseReference = 0;  // 0 for a base record; the base record for an extension record
    bool inUse() const { return (flags & 0x0001) != 0; }
    bool isDirectory() const { return (flags & 0x0002) != 0; }
};

// Applies the update-sequence fix-ups of a record in place and checks its header. The record's size must
// be a multiple of 512. On anything but Good the record's bytes must not be used.
RecordState fixRecord(std::span<uint8_t> record, RecordHeader& header);

// The number an NTFS 3.1 record header states for its own record (after an update-sequence array at 0x30
// or later), or nullopt for an older header that states none. Fix-ups need not be applied: it lies in the
// first sector, before its closing bytes.
std::optional<uint32_t> statedRecordNumber(std::span<const uint8_t> record);

// The size a FILE record states for itself: its allocated size (header offset 0x1C), a power of two from
// 512 bytes to 64 KiB that its update-sequence array agrees with (one saved pair per 512 bytes). nullopt
// when the bytes state no size a record can have. Only the header's first 32 bytes are read.
std::optional<uint32_t> statedRecordBytes(std::span<const uint8_t> record);

// What bytes read where record `number` of an MFT lies say of that place (fix-ups need not be applied).
enum class PlaceWitness {
    Stands,       // a FILE record stating that number (its low 32 bits), or an older one stating none
    SaysNothing,  // a FILE record stating 0 elsewhere: a blank a format laid down, or a copy of record 0
    Refutes,      // no FILE record, or one stating another number
};
PlaceWitness witnessOfPlace(std::span<const uint8_t> record, uint64_t number);

// Whether bytes read where record `number` of an MFT lies are that record: they stand there, or they are a
// blank record (stating 0, not in use) of a fresh format. A record in use that states 0 is record 0 and
// stands nowhere else.
bool isRecordAtItsPlace(std::span<const uint8_t> record, uint64_t number);

// One attribute of a record. The spans point into the record the walk was given.
struct Attribute {
    uint32_t type = 0;
    uint32_t offset = 0;  // within the record
    uint32_t length = 0;
    bool nonResident = false;
    uint16_t flags = 0;
    uint16_t id = 0;
    std::u16string name;
    // Resident attributes.
    std::span<const uint8_t> value;
    // Non-resident attributes.
    uint64_t lowestVcn = 0;
    uint64_t highestVcn = 0;
    uint64_t allocatedSize = 0;
    uint64_t dataSize = 0;
    uint64_t initializedSize = 0;
    uint16_t compressionUnit = 0;
    std::span<const uint8_t> runList;

    // Sparse files carry a compression unit too; only the flags say that the data is compressed.
    bool compressed() const { return (flags & kAttrFlagCompressionMask) != 0; }
    bool encrypted() const { return (flags & kAttrFlagEncrypted) != 0; }
    // The length of the stream: a resident value's length or a non-resident attribute's data size.
    uint64_t streamSize() const { return nonResident ? dataSize : value.size(); }
};

// Walks the attributes of a fixed record from its first-attribute offset to the end marker. Every
// attribute's header, name, value and run list must lie inside the record's bytes in use; the walk stops
// at the first that does not and answers false, keeping the attributes before it.
bool walkAttributes(std::span<const uint8_t> record, const RecordHeader& header, std::vector<Attribute>& out);

// One decoded run: `clusterCount` clusters from virtual cluster `vcn`, at `lcn` unless sparse.
struct DataRun {
    uint64_t vcn = 0;
    uint64_t lcn = 0;
    uint64_t clusterCount = 0;
    bool sparse = false;
    bool operator==(const DataRun&) const = default;
};

// Decodes a run list whose first run begins at `startVcn`. Length fields are 1-8 bytes and positive,
// offset fields 0-8 bytes of signed deltas (0 bytes: a sparse run); every run that is not sparse must lie
// inside the volume's `volumeClusters`. A damaged list answers false with the runs before the damage appended.
bool decodeRuns(std::span<const uint8_t> runList, uint64_t startVcn, uint64_t volumeClusters,
                std::vector<DataRun>& runs);

// One entry of an $ATTRIBUTE_LIST value: where an attribute of the file lives.
struct AttributeListEntry {
    uint32_t type = 0;
    uint64_t lowestVcn = 0;
    uint64_t reference = 0;  // the record that holds the attribute
    uint16_t id = 0;
    std::u16string name;
};

// Parses an $ATTRIBUTE_LIST value; false when an entry does not fit (the entries before it are kept).
bool parseAttributeList(std::span<const uint8_t> value, std::vector<AttributeListEntry>& out);

// A $FILE_NAME value.
struct FileName {
    uint64_t parentReference = 0;
    uint64_t creationTime = 0;      // FILETIME
    uint64_t modificationTime = 0;  // FILETIME
    uint64_t dataSize = 0;
    uint32_t fileFlags = 0;
    uint8_t nameSpace = 0;
    std::u16string name;
};

std::optional<FileName> parseFileName(std::span<const uint8_t> value);

// The name a user knows the file by: the first Win32 or POSIX name, a DOS-only name only when the record
// has no other. Null when the list is empty.
const FileName* preferredName(const std::vector<FileName>& names);

// FILETIME (100 ns since 1601) to seconds since 1970; 0 stays 0, times before 1970 give 0.
int64_t fileTimeToUnix(uint64_t fileTime);

// A folder record met by the walk, in use or deleted.
struct FolderRecord {
    uint64_t record = 0;
    uint16_t sequence = 0;
    bool inUse = false;
    uint64_t parentReference = 0;
    std::string name;  // UTF-8
};

// Rebuilds the folder paths of a volume once its walk has met every folder record, in any MFT order.
// A parent reference resolves to a folder only when its record is known and its sequence number matches
// (a deleted folder's record counts one further, as freeing a record counts its sequence on); what does
// not resolve, and a chain of parents that loops or runs too deep, is placed under "<root>\Folder<hex>".
class FolderPaths {
public:
    explicit FolderPaths(std::string root) : root_(std::move(root)) {}

    // Files a folder record the walk met and answers its path as the walk knows it so far: the path its
    // parent had when it was met, or the root when the parent has not been met (yet), then its own name.
    // The root's own record is not filed ("<root>\."). folderOf, after the walk, places every folder
    // with all the folders known.
    std::string add(FolderRecord folder);
    // The path of the folder a parent reference names, without a closing backslash: the root for
    // record 5, else the root, its folders and the folder's own name joined by backslashes.
    std::string folderOf(uint64_t parentReference);
    size_t size() const { return folders_.size(); }

    static constexpr size_t kMaxDepth = 1024;
    static constexpr size_t kMaxPathBytes = 4096;

private:
    struct Node {
        FolderRecord folder;
        std::string pathWhenMet;
        std::optional<std::string> path;
    };
    Node* resolveParent(uint64_t parentReference);
    std::string orphanFolder(uint64_t parentReference) const;
    const std::string& pathOf(Node& node);

    std::string root_;
    std::unordered_map<uint64_t, Node> folders_;
};

// Whether a child's parent reference names this folder record.
bool sequenceMatches(const FolderRecord& folder, uint16_t parentSequence);

}  // namespace kv::ntfs
