// Boot-sector reading for the drive page: label, serial, geometry and the file system's name.
#include "forms/volume_details.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "kelvane/bytes.h"
#include "platform/rawio.h"

namespace kv::gui {
namespace {

// A boot sector must be at least this long, because its closing signature sits at bytes 510 and
// 511.
constexpr size_t kSectorBytes = 512;

// Checks the bounds before memcmp, so text that would run past the span never matches; for
// example, an 8-byte span with at 3 and 8 bytes of text gives 11 > 8 and returns false.
bool textAt(std::span<const uint8_t> b, size_t at, std::string_view text) {
    return at + text.size() <= b.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// Zero is excluded; v & (v - 1) clears the lowest set bit, so 512 & 511 is 0 and 768 & 767 is not.
bool powerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A label as stored: printable bytes up to the trailing blanks; "NO NAME" is no label.
std::string labelAt(std::span<const uint8_t> b, size_t at) {
    std::string label;
    // Reads at most 11 bytes, or fewer where the span ends; non-printable bytes become '_', so the
    // trim below removes only real spaces.
    for (size_t i = at; i < at + 11 && i < b.size(); ++i) label += (b[i] >= 0x20 && b[i] < 0x7F) ? static_cast<char>(b[i]) : '_';
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label == "NO NAME" ? std::string() : label;
}

VolumeDetails parseNtfs(std::span<const uint8_t> b) {
    VolumeDetails d;
    const uint16_t bps = le16(b, 0x0B);
    const uint8_t spc = b[0x0D];
    // A bad geometry returns d as default-constructed, so callers see no file system named.
    if (!powerOfTwo(bps) || bps < 256 || bps > 4096 || !powerOfTwo(spc)) return d;
    d.fsType = 4;
    d.fsName = "NTFS";
    d.bytesPerSector = bps;
    d.sectorsPerCluster = spc;
    // The sector count at 0x28 divided by sectors per cluster, with the remainder dropped:
    // 1,000,001 sectors at 8 per cluster gives 125,000.
    d.totalClusters = le64(b, 0x28) / spc;
    d.serial = le32(b, 0x48);
    return d;
}

VolumeDetails parseExfat(std::span<const uint8_t> b) {
    VolumeDetails d;
    const uint8_t bpsShift = b[0x6C];
    const uint8_t spcShift = b[0x6D];
    // Both fields are powers of two stored as exponents: 9 to 12 gives 512 to 4096 bytes per
    // sector, and a cluster shift of at most 25 keeps the shifts below in range.
    if (bpsShift < 9 || bpsShift > 12 || spcShift > 25) return d;
    d.fsType = 5;
    d.fsName = "EXFAT";
    d.bytesPerSector = 1u << bpsShift;
    d.sectorsPerCluster = uint64_t{1} << spcShift;
    d.totalClusters = le32(b, 0x5C);
    d.serial = le32(b, 0x64);
    return d;
}

VolumeDetails parseFat(std::span<const uint8_t> b) {
    VolumeDetails d;
    const uint16_t bps = le16(b, 0x0B);
    const uint8_t spc = b[0x0D];
    const uint16_t reserved = le16(b, 0x0E);
    const uint8_t fats = b[0x10];
    const uint16_t rootEntries = le16(b, 0x11);
    const uint16_t fatSize16 = le16(b, 0x16);
    // The 16-bit total is used when it is nonzero, otherwise the 32-bit one.
    const uint64_t total = le16(b, 0x13) != 0 ? le16(b, 0x13) : le32(b, 0x20);
    if (!powerOfTwo(bps) || bps < 512 || bps > 4096 || !powerOfTwo(spc) || reserved == 0 || fats == 0) return d;
    const bool fat32Layout = fatSize16 == 0;
    const uint64_t fatSize = fat32Layout ? le32(b, 0x24) : fatSize16;
    // Root entries take 32 bytes each and are rounded up to whole sectors: 512 entries × 32 / 512
    // = 32 sectors.
    const uint64_t rootSectors = (uint64_t{rootEntries} * 32 + bps - 1) / bps;
    const uint64_t meta = reserved + fats * fatSize + rootSectors;  // at most 2^16 + 2^8 * 2^32: no overflow
    // Requiring total > meta keeps the unsigned subtraction below from wrapping.
    if (fatSize == 0 || total <= meta) return d;
    d.totalClusters = (total - meta) / spc;
    d.bytesPerSector = bps;
    d.sectorsPerCluster = spc;
    // The cluster count decides the FAT's width, as it does for every FAT reader.
    d.fsType = d.totalClusters < 4085 ? 1 : d.totalClusters < 65525 ? 2 : 3;
    d.fsName = d.fsType == 1 ? "FAT12" : d.fsType == 2 ? "FAT16" : "FAT32";
    const size_t ext = fat32Layout ? 0x40 : 0x24;  // the extended boot record: drive, 0, signature, serial, label
    // Both markers carry a serial; only 0x29 also carries the label.
    if (b[ext + 2] == 0x29 || b[ext + 2] == 0x28) {
        d.serial = le32(b, ext + 3);
        if (b[ext + 2] == 0x29) d.label = labelAt(b, ext + 7);
    }
    if (fat32Layout) d.fsInfoSector = le16(b, 0x30);
    return d;
}

}  // namespace

VolumeDetails parseBootSector(std::span<const uint8_t> sector) {
    // A short sector or a missing end signature yields empty details. The name at offset 3 picks
    // NTFS or exFAT, and anything else is parsed as FAT.
    if (sector.size() < kSectorBytes || sector[510] != 0x55 || sector[511] != 0xAA) return {};
    if (textAt(sector, 3, "NTFS    ")) return parseNtfs(sector);
    if (textAt(sector, 3, "EXFAT   ")) return parseExfat(sector);
    return parseFat(sector);
}

void applyFsInfo(VolumeDetails& details, std::span<const uint8_t> sector) {
    // Both signatures must match; a free count is kept only if it is not all ones and not above
    // totalClusters.
    if (sector.size() < kSectorBytes || le32(sector, 0) != 0x41615252 || le32(sector, 484) != 0x61417272) return;
    const uint32_t free = le32(sector, 488);
    if (free != 0xFFFFFFFF && free <= details.totalClusters) details.freeClusters = free;
}

std::optional<VolumeDetails> readVolumeDetails(const std::string& path, int* errorCode) {
    platform::RawDevice device;
    const int rc = device.open(path, platform::RawDevice::Access::Read);
    // The open result is reported even on success. A failed read after a good open returns empty
    // details rather than nullopt.
    if (errorCode != nullptr) *errorCode = rc;
    if (rc != 0) return std::nullopt;
    // 4096 bytes cover the largest sector size the parsers accept.
    std::vector<uint8_t> sector(4096);
    if (device.readAt(0, sector) != 0) return VolumeDetails{};
    VolumeDetails details = parseBootSector(sector);
    // Only a FAT32 result with an FSInfo sector from 1 to 63 is read further, at sector ×
    // bytesPerSector, e.g. 1 × 512 = byte 512.
    if (details.fsType == 3 && details.fsInfoSector != 0 && details.fsInfoSector < 64) {
        std::vector<uint8_t> info(details.bytesPerSector);
        if (device.readAt(uint64_t{details.fsInfoSector} * details.bytesPerSector, info) == 0) applyFsInfo(details, info);
    }
    return details;
}

}  // namespace kv::gui
