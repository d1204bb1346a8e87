// The MBR/EBR walk and the lost-partition record of a boot sector, over bytes only.
#include "partition_parse.h"

#include <algorithm>
#include <cstring>
#include <set>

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

std::string diskPrefix(int diskNumber) {
    return "Physical Drives:\\PhysicalDrive" + std::to_string(diskNumber);
}
std::string extendedName(const std::string& prefix, int number) {
    return prefix + "\\" + std::to_string(number) + "-Partition(Extended)";
}
std::string partitionName(const std::string& prefix, int number, uint8_t type) {
    return prefix + "\\" + std::to_string(number) + "-Partition(" + partitionTypeText(type) + ")";
}

// The table being filled: false once it is full, which ends the whole walk.
class TableFiller {
public:
    TableFiller(std::vector<PartitionEntry>& table, size_t capacity) : table_(table), capacity_(capacity) {}
    bool add(std::string name, uint64_t firstSector, uint64_t sectorCount) {
        if (full()) return false;
        table_.push_back(PartitionEntry{std::move(name), firstSector, sectorCount});
        return true;
    }
    bool full() const { return table_.size() >= capacity_; }

private:
    std::vector<PartitionEntry>& table_;
    size_t capacity_;
};

// Walks the chain of extended boot records behind an extended partition at `base`. `prefix` is the name
// of that extended partition; each link nests the names behind it one level deeper.
int walkExtendedChain(uint64_t base, std::string prefix, const RecordReader& read, TableFiller& table) {
    std::array<uint8_t, kPartitionRecordBytes> record{};
    std::set<uint64_t> visited;
    uint64_t recordOffset = 0;  // offset of the current record from the base
    uint64_t recordLba = base;
    int number = 1;
    for (int reads = 0; reads < kMaxExtendedRecords; ++reads) {
        visited.insert(recordLba);
        record.fill(0);
        if (const int rc = read(recordLba, record); rc != 0) return rc;
        if (!isPartitionRecord(record)) return 0;
        bool linked = false;
        for (const PartitionSlot& slot : parsePartitionRecord(record)) {
            if (slot.type == 0) return 0;
            if (isExtendedType(slot.type)) {
                const uint64_t nextLba = base + slot.startLba;
                // A link back to a record already read would go round for ever: the chain ends there.
                if (visited.count(nextLba) != 0) return 0;
                prefix = extendedName(prefix, number);
                if (!table.add(prefix, nextLba, slot.sectorCount)) return 0;
                recordOffset = slot.startLba;
                recordLba = nextLba;
                number = 1;
                linked = true;
                break;  // the rest of this record is not looked at
            }
            if (!table.add(partitionName(prefix, number, slot.type), base + recordOffset + slot.startLba,
                           slot.sectorCount))
                return 0;
            ++number;
        }
        if (!linked) return 0;  // four logical drives: the chain ends
    }
    return 0;
}

}  // namespace

std::array<PartitionSlot, 4> parsePartitionRecord(std::span<const uint8_t> sector) {
    std::array<PartitionSlot, 4> slots{};
    if (sector.size() < kPartitionRecordBytes) return slots;
    for (size_t i = 0; i < slots.size(); ++i) {
        const size_t entry = kPartitionTableOffset + i * 16;
        slots[i].type = sector[entry + 4];
        slots[i].startLba = le32(sector, entry + 8);
        slots[i].sectorCount = le32(sector, entry + 12);
    }
    return slots;
}

bool isPartitionRecord(std::span<const uint8_t> sector) {
    if (sector.size() < kPartitionRecordBytes || sector[510] != 0x55 || sector[511] != 0xAA) return false;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t bootFlag = sector[kPartitionTableOffset + i * 16];
        if (bootFlag != 0x00 && bootFlag != 0x80) return false;
    }
    return true;
}

bool isExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F; }

const char* partitionTypeText(uint8_t type) {
    switch (type) {
    case 0x01: return "FAT12";
    case 0x04:
    case 0x06:
    case 0x0E: return "FAT16";
    case 0x07: return "NTFS";
    case 0x0B:
    case 0x0C: return "FAT32";
    default: return "Unknown";
    }
}

int listDiskPartitions(int diskNumber, const RecordReader& read, std::vector<PartitionEntry>& table,
                       size_t capacity) {
    TableFiller filler(table, capacity);
    std::array<uint8_t, kPartitionRecordBytes> mbr{};
    if (filler.full() || read(0, mbr) != 0) return 0;  // an unreadable disk contributes nothing

    const std::string diskName = diskPrefix(diskNumber);
    if (!filler.add(diskName, 0, 0) || !isPartitionRecord(mbr)) return 0;
    int firstError = 0;
    int number = 1;
    for (const PartitionSlot& slot : parsePartitionRecord(mbr)) {
        if (slot.type == 0) break;  // later entries are not looked at
        if (isExtendedType(slot.type)) {
            const std::string name = extendedName(diskName, number);
            if (!filler.add(name, slot.startLba, slot.sectorCount)) break;
            const int rc = walkExtendedChain(slot.startLba, name, read, filler);
            if (firstError == 0) firstError = rc;
        } else if (!filler.add(partitionName(diskName, number, slot.type), slot.startLba, slot.sectorCount)) {
            break;
        }
        ++number;
    }
    return firstError;
}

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
