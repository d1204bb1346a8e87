// Pure FAT parsers: boot-sector checks and layout, directory entries, long-name parts, short display names.
#include "fat/fat_format.h"

#include <algorithm>

#include "kelvane/sectors.h"
#include "platform/text.h"

namespace kv::fat {

// Fails only on input shorter than kBootSectorSize. Each field is read little-endian at its fixed
// boot-sector offset with no checks of its own; computeLayout judges the values.
bool loadBootSector(std::span<const uint8_t> sector, BootSector& out) {
    if (sector.size() < kBootSectorSize) return false;
    std::copy_n(sector.begin(), kBootFieldsSize, out.raw.begin());
    out.bytesPerSector = le16(sector, 11);
    out.sectorsPerCluster = sector[13];
    out.reservedSectors = le16(sector, 14);
    out.numFats = sector[16];
    out.rootEntryCount = le16(sector, 17);
    out.totalSectors16 = le16(sector, 19);
    out.media = sector[21];
    out.fatSize16 = le16(sector, 22);
    out.hiddenSectors = le32(sector, 28);
    out.totalSectors32 = le32(sector, 32);
    out.fatSize32 = le32(sector, 36);
    out.extFlags = le16(sector, 40);
    out.rootCluster = le32(sector, 44);
    out.fsInfoSector = le16(sector, 48);
    out.backupBootSector = le16(sector, 50);
    return true;
}

// Returns 4 when the boot sector cannot describe a volume of this variant. `out` is written only
// after every check has passed, so a refused sector leaves it as it was.
int computeLayout(const BootSector& boot, const FatVariant& variant, VolumeLayout& out) {
    constexpr int kNotThisVolume = 4;
    const uint32_t bytesPerSector = boot.bytesPerSector;
    if (bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096)
        return kNotThisVolume;
    const uint32_t sectorsPerCluster = boot.sectorsPerCluster;
    // The cluster size must be a power of two from 1 to 128. For example, 64 & 63 is 0 and passes,
    // while 48 & 47 is 32 and is refused.
    if (sectorsPerCluster == 0 || sectorsPerCluster > 128 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0)
        return kNotThisVolume;
    if (boot.numFats == 0) return kNotThisVolume;
    // A 16-bit-only variant takes fatSize16 even when it is zero, and is then refused. Other
    // variants fall back to the 32-bit field only when the 16-bit one is 0.
    const uint64_t fatSize = variant.fatSize16Only || boot.fatSize16 != 0 ? boot.fatSize16 : boot.fatSize32;
    if (fatSize == 0) return kNotThisVolume;
    const uint64_t totalSectors = boot.totalSectors16 != 0 ? boot.totalSectors16 : boot.totalSectors32;
    // For example, 512 root entries of 32 bytes make 16,384 bytes of fixed root region. A boot
    // sector with no root entries gives it no bytes.
    const uint64_t rootDirSectors =
        sectorsFor(uint64_t{boot.rootEntryCount} * kDirEntrySize, bytesPerSector);
    // All terms are at most 32 bits wide, so the sum cannot wrap in 64 bits.
    const uint64_t overhead = uint64_t{boot.reservedSectors} + uint64_t{boot.numFats} * fatSize + rootDirSectors;
    if (totalSectors <= overhead) return kNotThisVolume;
    // For example, 1,000,000 sectors, an overhead of 2,080 and 8 sectors per cluster give 997,920
    // / 8 = 124,740 clusters. The variant's bounds on this count decide whether the volume is
    // taken.
    const uint64_t clusterCount = (totalSectors - overhead) / sectorsPerCluster;
    if (clusterCount < variant.minClusters || clusterCount > variant.maxClusters) return kNotThisVolume;

    out = VolumeLayout{};
    out.bytesPerSector = bytesPerSector;
    out.sectorsPerCluster = sectorsPerCluster;
    out.totalSectors = totalSectors;
    out.reservedSectors = boot.reservedSectors;
    out.numFats = boot.numFats;
    out.fatSizeSectors = fatSize;
    out.rootDirSectors = rootDirSectors;
    // The fixed root region follows the FATs. The data area begins after it, at the overhead.
    out.firstRootDirSector = out.reservedSectors + out.numFats * fatSize;
    out.firstDataSector = overhead;
    // A FAT too small for its volume leaves the clusters it cannot describe out of every walk.
    const uint64_t entriesInFat = fatSize * bytesPerSector * 8 / variant.entryBits;
    out.clusterCount = std::min(clusterCount, entriesInFat >= 2 ? entriesInFat - 2 : 0);
    out.rootCluster = boot.rootCluster;
    out.removable = boot.media != 0xF8;
    // A named FAT that does not exist leaves FAT 0 in use, as a volume without the flag has it.
    out.fatMirrored = !(variant.entryBits == 32 && (boot.extFlags & 0x80) != 0);
    const uint64_t active = out.fatMirrored ? 0 : (boot.extFlags & 0x0F);
    out.activeFat = active < out.numFats ? active : 0;
    return 0;
}

// The caller must pass a whole 32-byte entry, since fields are read up to byte 31 without a size
// check.
DirEntry parseDirEntry(std::span<const uint8_t> entry) {
    DirEntry out;
    std::copy_n(entry.begin(), out.name.size(), out.name.begin());
    out.attr = entry[11];
    out.ntRes = entry[12];
    out.crtTimeTenth = entry[13];
    out.crtTime = le16(entry, 14);
    out.crtDate = le16(entry, 16);
    out.lstAccDate = le16(entry, 18);
    out.fstClusHi = le16(entry, 20);
    out.wrtTime = le16(entry, 22);
    out.wrtDate = le16(entry, 24);
    out.fstClusLo = le16(entry, 26);
    out.fileSize = le32(entry, 28);
    return out;
}

// "." must be one dot and ten blanks, and ".." two dots and nine blanks. Any other byte in the 11
// fails.
bool isDotName(const std::array<uint8_t, 11>& name, int dots) {
    for (int i = 0; i < 11; ++i) {
        const uint8_t expected = i < dots ? '.' : ' ';
        if (name[i] != expected) return false;
    }
    return true;
}

// Takes the part's UTF-16 units in name order and stops at the first 0 terminator. The 0xFFFF
// padding that fills the rest of the last part is dropped, so a part holding "ab", 0, 0xFFFF gives
// "ab".
std::u16string longNamePart(std::span<const uint8_t> entry) {
    std::u16string part;
    for (size_t offset : kLongNameUnitOffsets) {
        const char16_t unit = static_cast<char16_t>(le16(entry, offset));
        if (unit == 0) break;
        part.push_back(unit);
    }
    while (!part.empty() && part.back() == 0xFFFF) part.pop_back();
    return part;
}

std::string shortDisplayName(const std::array<uint8_t, 11>& name, uint8_t ntCase) {
    return platform::cp437ToUtf8(shortNameText(name.data(), ntCase));
}

// `parts` holds the long-name entries in disk order, and totalParts is how many the name should
// have. No parts counts as belonging; more parts than totalParts, or a short entry under 11 bytes,
// does not.
bool longNameBelongs(std::span<const uint8_t> parts, size_t totalParts, std::span<const uint8_t> shortEntry) {
    const size_t count = parts.size() / kDirEntrySize;
    if (count == 0 || count > totalParts || shortEntry.size() < 11) return count == 0;
    const uint8_t checksum = parts[13];
    for (size_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> part = parts.subspan(i * kDirEntrySize, kDirEntrySize);
        if (part[13] != checksum) return false;
        const uint8_t ordinal = part[0];
        if (ordinal == kDeletedMark) continue;  // its number went with the deletion
        // With 3 parts the ordinals must read 3, 2, 1. The 0x40 last-part flag is required on the
        // first only when all totalParts are there, and bits 0x80 and 0x20 must be clear.
        const size_t expected = count - i;      // the last entries of the name count down to 1
        const bool first = count == totalParts && i == 0;
        if ((ordinal & 0x1F) != expected || ((ordinal & 0x40) != 0) != first || (ordinal & 0xA0) != 0) return false;
    }
    std::array<uint8_t, 11> name{};
    std::copy_n(shortEntry.begin(), name.size(), name.begin());
    // For a live short entry, its own checksum must equal the one every part carries.
    if (name[0] != kDeletedMark) return shortNameChecksum(name.data()) == checksum;
    // A new entry may have taken the slots of a deleted name's first entries (those holding its end),
    // and what is left is the start of the name. A short name with an extension was made from a long name
    // with one, so such a start is not taken for the whole name.
    const bool shortExtension = name[8] != ' ' || name[9] != ' ' || name[10] != ' ';
    if (shortExtension && count == totalParts) {
        std::u16string text;
        // Parts are joined from the last on disk to the first, since the last holds the start of
        // the name. A text with no dot, or only a leading one such as ".profile", is refused.
        for (size_t i = count; i-- > 0;) text += longNamePart(parts.subspan(i * kDirEntrySize, kDirEntrySize));
        const size_t dot = text.rfind(u'.');
        if (dot == std::u16string::npos || dot == 0) return false;
    }
    // The checksum follows the first character one to one: find the one that gives it and judge it.
    for (int c = 0; c < 256; ++c) {
        name[0] = static_cast<uint8_t>(c);
        // The first byte that reproduces the checksum decides: the search stops there and the
        // result is whether a short name may begin with that byte.
        if (shortNameChecksum(name.data()) == checksum) return shortNameMayStartWith(name[0]);
    }
    return false;
}

namespace {
// Judges one 32-byte slot by its bytes alone. A long-name slot needs a deleted mark or an ordinal
// of 1 to 20 with bits 0x80 and 0x20 clear, plus zero bytes 12, 26 and 27. A short slot needs the
// top two attribute bits clear and allowed name bytes. It also needs a first cluster of 0 or
// inside the volume, and a size the data area can hold.
bool readsAsFolderEntry(std::span<const uint8_t> raw, const VolumeLayout& layout, const FatVariant& variant) {
    const uint8_t attr = raw[11];
    if (attr == kAttrLongName) {
        const uint8_t order = raw[0];
        const bool numbered = (order & 0xA0) == 0 && (order & 0x1F) >= 1 && (order & 0x1F) <= 20;
        return (order == kDeletedMark || numbered) && raw[12] == 0 && raw[26] == 0 && raw[27] == 0;
    }
    if ((attr & 0xC0) != 0) return false;
    if (raw[0] != kDeletedMark && !shortNameMayStartWith(raw[0])) return false;
    for (size_t i = 1; i < 11; ++i)
        if (!shortNameMayHold(raw[i])) return false;
    const DirEntry entry = parseDirEntry(raw);
    const uint64_t cluster = firstCluster(entry, variant);
    if (cluster != 0 && !layout.isValidCluster(cluster)) return false;
    return entry.fileSize <= layout.dataBytes();
}
}  // namespace

// Stops at the first slot beginning with 0, the directory's end, and is false as soon as any slot
// before it fails. A cluster that begins with that end mark holds no entries and is false too.
bool readsAsFolderEntries(std::span<const uint8_t> cluster, const VolumeLayout& layout, const FatVariant& variant) {
    size_t entries = 0;
    for (size_t position = 0; position + kDirEntrySize <= cluster.size(); position += kDirEntrySize, ++entries) {
        const std::span<const uint8_t> raw = cluster.subspan(position, kDirEntrySize);
        if (raw[0] == 0) break;
        if (!readsAsFolderEntry(raw, layout, variant)) return false;
    }
    return entries > 0;
}

// In 12-bit FATs two entries share three bytes. An even cluster takes the low 12 bits of the
// 16-bit word at byteOffset, an odd one the high 12. For example, bytes 0x34 0x12 give 0x234 for
// even and 0x123 for odd.
uint32_t fatEntryValue(std::span<const uint8_t> bytes, size_t byteOffset, uint64_t cluster, const FatVariant& variant) {
    switch (variant.entryBits) {
    case 12: {
        const uint16_t pair = le16(bytes, byteOffset);
        return (cluster & 1) ? (pair >> 4) : (pair & 0x0FFF);
    }
    case 16:
        return le16(bytes, byteOffset);
    default:
        return le32(bytes, byteOffset) & variant.entryMask;
    }
}

// A 12-bit store keeps the neighbouring entry's four bits of the shared word. For example, with
// the word 0x1234 and value 0xABC, an odd cluster gives 0xABC4 and an even one 0x1ABC, written
// back little-endian.
void setFatEntryValue(std::span<uint8_t> bytes, size_t byteOffset, uint64_t cluster, uint32_t value,
                      const FatVariant& variant) {
    switch (variant.entryBits) {
    case 12: {
        uint16_t pair = le16(bytes, byteOffset);
        pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0x000F) | ((value & 0xFFF) << 4))
                             : static_cast<uint16_t>((pair & 0xF000) | (value & 0xFFF));
        bytes[byteOffset] = static_cast<uint8_t>(pair);
        bytes[byteOffset + 1] = static_cast<uint8_t>(pair >> 8);
        break;
    }
    case 16:
        bytes[byteOffset] = static_cast<uint8_t>(value);
        bytes[byteOffset + 1] = static_cast<uint8_t>(value >> 8);
        break;
    default:
        // The top four bits are reserved: they keep what the medium had.
        storeLe32(bytes, byteOffset, (le32(bytes, byteOffset) & ~variant.entryMask) | (value & variant.entryMask));
        break;
    }
}

}  // namespace kv::fat
