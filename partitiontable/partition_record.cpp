// The MBR/EBR walk over a record reader and the parsers of one record, over bytes only.
#include "partition_record.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvane/bytes.h"
#include "partitiontable/disk_partitions.h"

namespace kv::partition {

namespace {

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

}  // namespace kv::partition
