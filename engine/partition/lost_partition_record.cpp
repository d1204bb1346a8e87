// The lost-partition search's record of one boot sector, over bytes only.
#include "partition/lost_partition_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "detect.h"
#include "kelvane/bytes.h"
#include "kelvane/codes.h"

namespace kv::engine {

namespace {

// Copies `length` bytes at `offset` whole into a zero-terminated text field (cut to the field).
template <size_t N>
void copyField(std::array<char, N>& out, std::span<const uint8_t> b, size_t offset, size_t length) {
    out.fill('\0');
    if (offset >= b.size()) return;
    const size_t n = std::min({length, N - 1, b.size() - offset});
    std::memcpy(out.data(), b.data() + offset, n);
}

}  // namespace

bool looksLikeBootSector(std::span<const uint8_t> sector) {
    return sector.size() >= kBootSectorSize && sector[510] == 0x55 && sector[511] == 0xAA &&
           (sector[0] == 0xEB || sector[0] == 0xE9);
}

std::optional<LostPartitionRecord> makeLostPartitionRecord(std::span<const uint8_t> sector, uint8_t diskNumber,
                                                           uint64_t lba, int16_t index) {
    if (sector.size() < kBootSectorSize) return std::nullopt;
    const BootSectorInfo boot = parseBootSector(sector);
    LostPartitionRecord record;
    record.diskNumber = diskNumber;
    record.lba = lba;
    record.totalSectors = 0;
    record.index = index;
    record.bytesPerSector = le16(sector, 11);
    record.sectorsPerCluster = sector[13];
    switch (boot.fsType) {
    case kFsFat12:
    case kFsFat16:
        record.numberOfFats = sector[16];
        record.sectorsPerFat = le16(sector, 22);
        copyField(record.label, sector, 43, 11);
        copyField(record.fileSystem, sector, 54, 8);
        record.clusterCount = static_cast<int32_t>(boot.clusterCount);
        break;
    case kFsFat32:
        record.numberOfFats = sector[16];
        record.sectorsPerFat = static_cast<int32_t>(le32(sector, 36));
        copyField(record.label, sector, 71, 11);
        copyField(record.fileSystem, sector, 82, 8);
        record.clusterCount = static_cast<int32_t>(boot.clusterCount);
        break;
    case kFsNtfs: {
        record.totalSectors = le64(sector, 40);
        // The serial number's decimal text can take 20 digits; the label holds 11, so the leading
        // digits are kept, as a text cut to its field is.
        const std::string serial = std::to_string(le64(sector, 72));
        record.label.fill('\0');
        std::memcpy(record.label.data(), serial.data(), std::min(serial.size(), record.label.size() - 1));
        record.fileSystem.fill('\0');
        std::memcpy(record.fileSystem.data(), "NTFS", 4);
        break;
    }
    default:
        return std::nullopt;  // exFAT and anything unclassified
    }
    switch (record.bytesPerSector) {
    case 512:
    case 1024:
    case 2048:
    case 4096: return record;
    default: return std::nullopt;
    }
}

}  // namespace kv::engine
