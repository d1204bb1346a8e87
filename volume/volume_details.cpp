// What a volume says of itself: the boot-sector parsers, the label records of FAT, exFAT and NTFS, and the
// read-only read of a volume that asks them.
#include "volume/volume_details.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "kelvane/bytes.h"
#include "kelvane/fat_short_name.h"
#include "kelvane/sectors.h"
#include "ntfs/ntfs_format.h"
#include "platform/rawio.h"
#include "platform/text.h"
#include "volume_format.h"

namespace kv::volume {
namespace {

// The bounds check runs first, so memcmp never reads past the end of the span; a text that would
// run over the end simply does not match.
bool textAt(std::span<const uint8_t> b, size_t at, std::string_view text) {
    return at + text.size() <= b.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// v & (v - 1) clears the lowest set bit, so it is zero only for one set bit: 512 & 511 is 0, 768 &
// 767 is 512. Zero is rejected on its own because 0 & (0 - 1) is also 0.
bool powerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

constexpr size_t kDirEntryBytes = 32;
constexpr size_t kFatNameBytes = 11;
// 64 KiB is 2048 directory entries of 32 bytes.
constexpr uint64_t kRootFolderBudget = 64 * 1024;  // what is read of a root folder to find its label

// An 11-byte FAT name field (code page 437) as a label, blanks trimmed.
std::string fatName(std::span<const uint8_t> name) {
    // A longer span is cut to 11 bytes and a shorter one keeps its size. The text goes CP437 to
    // UTF-8 to UTF-16 so that cleanLabel can replace hidden characters and trim blanks.
    std::string raw(reinterpret_cast<const char*>(name.data()), std::min(name.size(), kFatNameBytes));
    return cleanLabel(platform::utf8ToUtf16(platform::cp437ToUtf8(raw)));
}

// The boot sector's label field; "NO NAME" is no label.
std::string bootLabelAt(std::span<const uint8_t> b, size_t at) {
    // The label is empty when fits rejects the 11 bytes at `at`.
    if (!fits(b, at, kFatNameBytes)) return {};
    const std::string label = fatName(b.subspan(at, kFatNameBytes));
    // The comparison happens after trimming, so a blank-padded "NO NAME" field also counts as no
    // label.
    return label == "NO NAME" ? std::string() : label;
}

// Characters that would hide or rearrange what is shown around them: controls, bidirectional
// embeddings and overrides, zero-width and other invisible layout marks.
bool hiddenCharacter(char32_t c) {
    // The C0 and C1 controls are the first two tests; the remaining code points are invisible
    // format and layout marks.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

BootSectorDetails parseNtfs(std::span<const uint8_t> b) {
    BootSectorDetails parsed;
    VolumeDetails& d = parsed.details;
    const uint16_t bps = le16(b, 0x0B);
    const uint8_t spc = b[0x0D];
    // A rejected sector returns fsType 0 and no label place. Since spc must be a power of two, it
    // is never zero, and the division below always has a divisor.
    if (!powerOfTwo(bps) || bps < 256 || bps > 4096 || !powerOfTwo(spc)) return parsed;
    d.fsType = 4;
    d.fsName = "NTFS";
    d.bytesPerSector = bps;
    d.sectorsPerCluster = spc;
    // The total sector count at 0x28 becomes clusters. For example, 2,000,000 sectors with spc 8
    // give 250,000 clusters.
    d.totalClusters = le64(b, 0x28) / spc;
    d.serial = le32(b, 0x48);
    // The label place is set only when ntfs::parseBootSector accepts the sector. Otherwise
    // recordSizeBytes stays 0 and readLabel leaves the label empty.
    if (const std::optional<ntfs::BootSector> boot = ntfs::parseBootSector(b)) {
        const uint64_t recordInMft = ntfs::kVolumeRecord * boot->recordBytes;
        // This keeps mftLcn * clusterBytes + recordInMft within 64 bits. If it would not fit, no
        // record is read.
        if (boot->mftLcn <= (UINT64_MAX - recordInMft) / boot->clusterBytes) {
            parsed.labelPlace.volumeRecordByteOffset = boot->mftLcn * boot->clusterBytes + recordInMft;
            parsed.labelPlace.recordSizeBytes = boot->recordBytes;
        }
    }
    return parsed;
}

BootSectorDetails parseExfat(std::span<const uint8_t> b) {
    BootSectorDetails parsed;
    VolumeDetails& d = parsed.details;
    const uint8_t bpsShift = b[0x6C];
    const uint8_t spcShift = b[0x6D];
    // Sector sizes run from 512 to 4096 bytes. Clusters can reach 2^25 sectors, so bytesPerCluster
    // can reach 2^37, which is why readRootChain checks its products.
    if (bpsShift < 9 || bpsShift > 12 || spcShift > 25) return parsed;
    d.fsType = 5;
    d.fsName = "EXFAT";
    d.bytesPerSector = 1u << bpsShift;
    d.sectorsPerCluster = uint64_t{1} << spcShift;
    d.totalClusters = le32(b, 0x5C);
    d.serial = le32(b, 0x64);
    LabelPlace& place = parsed.labelPlace;
    // Each 32-bit sector count is widened before the multiply, so 0xFFFFFFFF * 4096 does not wrap.
    place.fatByteOffset = uint64_t{le32(b, 0x50)} * d.bytesPerSector;          // FatOffset, in sectors
    place.clusterHeapByteOffset = uint64_t{le32(b, 0x58)} * d.bytesPerSector;  // ClusterHeapOffset
    place.rootCluster = le32(b, 0x60);                                         // FirstClusterOfRootDirectory
    place.bytesPerCluster = d.bytesPerSector * d.sectorsPerCluster;
    return parsed;
}

BootSectorDetails parseFat(std::span<const uint8_t> b) {
    BootSectorDetails parsed;
    VolumeDetails& d = parsed.details;
    const uint16_t bps = le16(b, 0x0B);
    const uint8_t spc = b[0x0D];
    const uint16_t reserved = le16(b, 0x0E);
    const uint8_t fats = b[0x10];
    const uint16_t rootEntries = le16(b, 0x11);
    const uint16_t fatSize16 = le16(b, 0x16);
    // A zero in the 16-bit count at 0x13 sends the reader to the 32-bit count at 0x20.
    const uint64_t total = le16(b, 0x13) != 0 ? le16(b, 0x13) : le32(b, 0x20);
    if (!powerOfTwo(bps) || bps < 512 || bps > 4096 || !powerOfTwo(spc) || reserved == 0 || fats == 0) return parsed;
    // A zero 16-bit FAT size marks the FAT32 layout. In that layout the 32-bit size is at 0x24 and
    // the extended record at 0x40.
    const bool fat32Layout = fatSize16 == 0;
    const uint64_t fatSize = fat32Layout ? le32(b, 0x24) : fatSize16;
    // For example, 512 root entries give 16384 bytes, which is 32 sectors of 512 bytes.
    const uint64_t rootSectors = sectorsFor(uint64_t{rootEntries} * 32, bps);
    const uint64_t meta = reserved + fats * fatSize + rootSectors;  // at most 2^16 + 2^8 * 2^32: no overflow
    // A volume with no sectors left after its metadata, or with no FAT size, is not taken as FAT.
    if (fatSize == 0 || total <= meta) return parsed;
    // For example, 1,000,000 sectors minus a meta of 32 + 2 * 1000 + 0 = 2032 leaves 997,968.
    // Divided by spc 8, that is 124,746 clusters, which is typed as FAT32.
    d.totalClusters = (total - meta) / spc;
    d.bytesPerSector = bps;
    d.sectorsPerCluster = spc;
    // The cluster count decides the FAT's width, as it does for every FAT reader.
    d.fsType = d.totalClusters < 4085 ? 1 : d.totalClusters < 65525 ? 2 : 3;
    d.fsName = d.fsType == 1 ? "FAT12" : d.fsType == 2 ? "FAT16" : "FAT32";
    const size_t ext = fat32Layout ? 0x40 : 0x24;  // the extended boot record: drive, 0, signature, serial, label
    // Signature 0x29 supplies both the serial and the label field. Signature 0x28 supplies only
    // the serial.
    if (b[ext + 2] == 0x29 || b[ext + 2] == 0x28) {
        d.serial = le32(b, ext + 3);
        if (b[ext + 2] == 0x29) d.label = bootLabelAt(b, ext + 7);
    }
    // readDetails reads the FSInfo sector only when the cluster count also makes the type 3 and
    // the sector number is from 1 to 63.
    if (fat32Layout) parsed.fsInfoSector = le16(b, 0x30);
    LabelPlace& place = parsed.labelPlace;
    if (fat32Layout) {
        place.rootCluster = le32(b, 0x2C);
        place.fatByteOffset = uint64_t{reserved} * bps;
        // FAT32 has no fixed root region, so cluster 2 begins right after the FATs.
        place.clusterHeapByteOffset = (reserved + fats * fatSize) * bps;
        place.bytesPerCluster = uint64_t{bps} * spc;
    } else {
        // The root region follows the FATs. bytesPerCluster stays 0, which tells readLabel to read
        // this fixed region.
        place.rootFolderByteOffset = (reserved + fats * fatSize) * bps;
        place.rootFolderLengthBytes = uint64_t{rootEntries} * kDirEntryBytes;
    }
    return parsed;
}

// Up to kRootFolderBudget bytes of a root folder kept in a cluster chain (FAT32, exFAT), following the FAT
// while each link names a cluster of the volume; an unreadable cluster ends the folder.
std::vector<uint8_t> readRootChain(const ReadAt& readAt, const VolumeDetails& details, const LabelPlace& place) {
    std::vector<uint8_t> folder;
    // Zero means there is no chain to follow.
    if (place.bytesPerCluster == 0) return folder;
    // Clusters are numbered from 2, so a volume of N clusters ends at N + 1. Any link outside
    // 2..N+1 ends the walk.
    const uint64_t lastCluster = details.totalClusters + 1;
    uint64_t cluster = place.rootCluster;
    // Each pass adds at least one byte to the folder, so even a chain that loops back stops at the
    // budget.
    while (cluster >= 2 && cluster <= lastCluster && folder.size() < kRootFolderBudget) {
        uint64_t offset = 0;  // a hostile exFAT cluster size times a cluster number may pass 64 bits
        if (__builtin_mul_overflow(cluster - 2, place.bytesPerCluster, &offset) ||
            __builtin_add_overflow(offset, place.clusterHeapByteOffset, &offset))
            break;
        // The last cluster read is cut to what remains of the budget.
        std::vector<uint8_t> data(std::min<uint64_t>(place.bytesPerCluster, kRootFolderBudget - folder.size()));
        if (!readAt(offset, data)) break;
        folder.insert(folder.end(), data.begin(), data.end());
        std::array<uint8_t, 4> link{};
        // Both FAT32 and exFAT store links as 4-byte entries, indexed by cluster number.
        if (!readAt(place.fatByteOffset + cluster * 4, link)) break;
        cluster = le32(link, 0) & (details.fsType == 5 ? 0xFFFFFFFFu : 0x0FFFFFFFu);  // FAT32 keeps 4 bits
    }
    return folder;
}

// The label as the desktop shows it, read from where the boot sector says it lives.
void readLabel(const ReadAt& readAt, VolumeDetails& details, const LabelPlace& place) {
    // For NTFS, the label is empty unless the $Volume record is read and yields a name.
    if (details.fsType == 4) {
        details.label.clear();
        if (place.recordSizeBytes == 0) return;
        std::vector<uint8_t> record(place.recordSizeBytes);
        if (readAt(place.volumeRecordByteOffset, record)) details.label = ntfsVolumeName(record);
        return;
    }
    std::vector<uint8_t> folder;
    if (place.bytesPerCluster == 0) {  // a fixed root region (the FAT12/16 layout)
        // 65535 root entries would be about 2 MiB; the read is capped at the budget.
        folder.resize(std::min(place.rootFolderLengthBytes, kRootFolderBudget));
        // A failed read leaves no entries. FAT then keeps the boot sector's label, and exFAT gets
        // an empty one.
        if (!readAt(place.rootFolderByteOffset, folder)) folder.clear();
    } else {
        folder = readRootChain(readAt, details, place);
    }
    // exFAT has no label in its boot sector, so a missing entry means an empty label.
    if (details.fsType == 5) {
        details.label = exfatLabelEntry(folder).value_or(std::string());
    } else if (const std::optional<std::string> entry = fatLabelEntry(folder)) {
        details.label = *entry;  // else the boot sector's field stays
    }
}

}  // namespace

std::string cleanLabel(std::u16string_view label) {
    std::u32string shown;
    // The cap counts code points after surrogate pairs are joined. Leading blanks count toward the
    // 32 because trimming happens after the cap.
    for (size_t i = 0; i < label.size() && shown.size() < kMaxLabelChars; ++i) {
        char32_t c = label[i];
        // A valid pair is joined into one code point. For example, D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < label.size() && label[i + 1] >= 0xDC00 && label[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (label[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'_';  // half a pair
        }
        shown += hiddenCharacter(c) ? U'_' : c;
    }
    // Only U+0020 is trimmed. A label made entirely of blanks becomes empty.
    const size_t first = shown.find_first_not_of(U' ');
    if (first == std::u32string::npos) return {};
    shown = shown.substr(first, shown.find_last_not_of(U' ') - first + 1);
    std::u16string text;
    for (const char32_t c : shown) {
        // Code points above 0xFFFF are split back into surrogate pairs for utf16ToUtf8.
        if (c >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(c);
        }
    }
    return platform::utf16ToUtf8(text);
}

std::optional<std::string> fatLabelEntry(std::span<const uint8_t> entries) {
    // The scan stops at the first partial 32-byte entry or at a first byte of zero. The first
    // matching entry is the one returned.
    for (size_t at = 0; fits(entries, at, kDirEntryBytes); at += kDirEntryBytes) {
        const std::span<const uint8_t> entry = entries.subspan(at, kDirEntryBytes);
        if (entry[0] == 0x00) return std::nullopt;  // the end of the folder
        if (entry[0] == kDeletedMark || !isVolumeLabelAttribute(entry[11])) continue;  // DIR_Attr
        std::array<uint8_t, kFatNameBytes> name{};
        std::copy_n(entry.begin(), kFatNameBytes, name.begin());
        name[0] = firstNameCharacter(name[0]);
        return fatName(name);
    }
    return std::nullopt;
}

std::optional<std::string> exfatLabelEntry(std::span<const uint8_t> entries) {
    constexpr uint8_t kLabelEntry = 0x83;
    constexpr size_t kMaxExfatLabel = 11;
    for (size_t at = 0; fits(entries, at, kDirEntryBytes); at += kDirEntryBytes) {
        const std::span<const uint8_t> entry = entries.subspan(at, kDirEntryBytes);
        if (entry[0] == 0x00) return std::nullopt;
        if (entry[0] != kLabelEntry) continue;
        std::u16string label;
        // Byte 1 holds the character count, capped at 11. The characters are UTF-16LE from byte 2,
        // so at most bytes 2 to 23 are read.
        for (size_t i = 0; i < std::min<size_t>(entry[1], kMaxExfatLabel); ++i) label += static_cast<char16_t>(le16(entry, 2 + 2 * i));
        return cleanLabel(label);
    }
    return std::nullopt;
}

std::string ntfsVolumeName(std::span<uint8_t> record) {
    ntfs::RecordHeader header;
    // The record's size must be a multiple of kFixupStride, and the fix-ups must leave it Good.
    // Otherwise the name is empty.
    if (record.size() % ntfs::kFixupStride != 0 || ntfs::fixRecord(record, header) != ntfs::RecordState::Good) return {};
    std::vector<ntfs::Attribute> attributes;
    ntfs::walkAttributes(record, header, attributes);  // the attributes before any damage still count
    for (const ntfs::Attribute& attribute : attributes) {
        // Only a resident name is read, and the first one found is used.
        if (attribute.type != ntfs::kAttrVolumeName || attribute.nonResident) continue;
        std::u16string name;
        // Up to 64 UTF-16 units are gathered, enough for 32 characters even if every one is a
        // surrogate pair. An odd trailing byte is dropped.
        for (size_t i = 0; i + 1 < attribute.value.size() && name.size() < 2 * kMaxLabelChars; i += 2) name += static_cast<char16_t>(le16(attribute.value, i));
        return cleanLabel(name);
    }
    return {};
}

BootSectorDetails parseBootSector(std::span<const uint8_t> sector) {
    // Without the 0x55 0xAA ending, or with fewer than kRawSectorSize bytes, the result has fsType
    // 0. Any sector that carries the ending but no NTFS or exFAT name is tried as FAT.
    if (sector.size() < kRawSectorSize || sector[510] != 0x55 || sector[511] != 0xAA) return {};
    if (textAt(sector, 3, "NTFS    ")) return parseNtfs(sector);
    if (textAt(sector, 3, "EXFAT   ")) return parseExfat(sector);
    return parseFat(sector);
}

void applyFsInfo(VolumeDetails& details, std::span<const uint8_t> sector) {
    // Both signatures must match, at offset 0 and at offset 484.
    if (sector.size() < kRawSectorSize || le32(sector, 0) != 0x41615252 || le32(sector, 484) != 0x61417272) return;
    const uint32_t free = le32(sector, 488);
    // 0xFFFFFFFF, or any count above totalClusters, leaves freeClusters empty.
    if (free != 0xFFFFFFFF && free <= details.totalClusters) details.freeClusters = free;
}

VolumeDetails readDetails(const ReadAt& readAt) {
    // This reads 4096 bytes, the largest sector size the parsers accept.
    std::vector<uint8_t> sector(4096);
    if (!readAt(0, sector)) return {};
    const BootSectorDetails parsed = parseBootSector(sector);
    VolumeDetails details = parsed.details;
    // For example, FSInfo sector 1 on 512-byte sectors is read at byte 512, and only
    // bytesPerSector bytes are read.
    if (details.fsType == 3 && parsed.fsInfoSector != 0 && parsed.fsInfoSector < 64) {
        std::vector<uint8_t> info(details.bytesPerSector);
        if (readAt(uint64_t{parsed.fsInfoSector} * details.bytesPerSector, info)) applyFsInfo(details, info);
    }
    // Only a recognised type has a label place to read.
    if (details.fsType != 0) readLabel(readAt, details, parsed.labelPlace);
    return details;
}

std::optional<VolumeDetails> readVolumeDetails(const std::string& path, int* errorCode) {
    platform::RawDevice device;
    const int rc = device.open(path, platform::RawDevice::Access::Read);
    // The open code is reported even on success, so the caller sees 0 there.
    if (errorCode != nullptr) *errorCode = rc;
    if (rc != 0) return std::nullopt;
    // The lambda holds the device by reference. This works because readDetails finishes before the
    // device goes out of scope. A read counts as successful only when readAt returns 0.
    return readDetails([&device](uint64_t byteOffset, std::span<uint8_t> out) { return device.readAt(byteOffset, out) == 0; });
}

}  // namespace kv::volume
