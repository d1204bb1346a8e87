// Any bytes as a disk: the partition walk over its 512-byte records (a read past the end fails, as on a real
// disk) and the lost-partition record of every sector that looks like a boot sector.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "partition/lost_partition_record.h"
#include "partitiontable/disk_partitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> disk(data, size);
    std::vector<kv::PartitionEntry> table;
    const auto read = [&](uint64_t lba, std::span<uint8_t> out) -> int {
        // The walk's LBAs are sums of 32-bit fields: check the offset before the length.
        if (lba >= disk.size() / 512 + 1) return 23;
        const uint64_t offset = lba * 512;
        if (offset >= disk.size()) return 23;
        if (disk.size() - offset < out.size()) return 30;
        std::memcpy(out.data(), disk.data() + offset, out.size());
        return 0;
    };
    kv::partition::listDiskPartitions(0, read, table);
    if (table.size() > kv::partition::kMaxPartitionEntries) __builtin_trap();
    // A second walk into a nearly full table must stop at its capacity too.
    std::vector<kv::PartitionEntry> nearlyFull(kv::partition::kMaxPartitionEntries - 1);
    kv::partition::listDiskPartitions(1, read, nearlyFull);
    if (nearlyFull.size() > kv::partition::kMaxPartitionEntries) __builtin_trap();

    for (size_t offset = 0; offset + 512 <= size; offset += 512) {
        const auto sector = disk.subspan(offset, 512);
        if (kv::engine::looksLikeBootSector(sector))
            kv::engine::makeLostPartitionRecord(sector, 0, offset / 512, 0);
    }
    // The record builder over the whole input as one sector of any length.
    kv::engine::makeLostPartitionRecord(disk, 0, 0, 0);
    return 0;
}
