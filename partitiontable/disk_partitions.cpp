// One disk's partition table, read record by record from its device.
#include "partitiontable/disk_partitions.h"

#include <span>

#include "kelvane/sectors.h"

namespace kv::partition {

namespace {

constexpr int kShortRead = 30;  // ERROR_READ_FAULT: fewer bytes than a record

// Reads 512-byte records at LBAs of the disk's own logical sector size.
int readRecord(platform::RawDevice& device, uint32_t sectorSize, uint64_t size, uint64_t lba, std::span<uint8_t> out) {
    // LBAs are 32-bit sums, so lba * 4096 stays far inside 64 bits.
    const uint64_t byteOffset = lba * sectorSize;
    if (byteOffset < size && size - byteOffset < out.size()) return kShortRead;
    return device.readAt(byteOffset, out);
}

}  // namespace

int readDevicePartitions(int diskNumber, platform::RawDevice& device, std::vector<PartitionEntry>& table, size_t capacity) {
    const uint32_t sectorSize = device.geometry().bytesPerSector;
    const uint32_t lbaBytes = isSupportedSectorSize(sectorSize) ? sectorSize : 512;
    const uint64_t size = device.sizeBytes();
    return listDiskPartitions(diskNumber, [&](uint64_t lba, std::span<uint8_t> out) {
        return readRecord(device, lbaBytes, size, lba, out);
    }, table, capacity);
}

}  // namespace kv::partition
