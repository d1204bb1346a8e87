// GetPartitions: the partition table of every physical disk, read straight from the devices, sent to the
// main window as one WM_PARTITION_TABLE.
#include <array>
#include <mutex>
#include <vector>

#include "app.h"
#include "kelvane/codes.h"
#include "partitiontable/disk_partitions.h"
#include "platform/devices.h"
#include "platform/rawio.h"
#include "platform/system.h"
#include "salvor/salvor.h"

namespace kv::engine {

namespace {

using partition::kMaxPartitionEntries;
using partition::readDevicePartitions;

// The disks are probed as PhysicalDrive0 to PhysicalDrive9, as the drive page lists them.
constexpr int kProbedDisks = 10;

// The engine-owned table: the window keeps pointers to its entries, so they live at fixed addresses and a
// later listing overwrites them in place.
struct PartitionTable {
    std::mutex mutex;
    std::array<PartitionEntry, kMaxPartitionEntries> entries;
    size_t count = 0;
};

PartitionTable& partitionTable() {
    static PartitionTable table;
    return table;
}

std::vector<int> probePhysicalDrives() {
    std::vector<int> disks;
    for (int n = 0; n < kProbedDisks; ++n) {
        const auto entry = platform::resolveDisk(n);
        if (!entry) continue;
        platform::RawDevice device;
        if (device.open(entry->path, platform::RawDevice::Access::Read) == 0) disks.push_back(n);
    }
    return disks;
}

int listPartitions(platform::Hwnd window) {
    std::vector<PartitionEntry> found;
    found.reserve(kMaxPartitionEntries);
    int result = 0;
    for (const int disk : probePhysicalDrives()) {
        if (found.size() >= kMaxPartitionEntries) break;
        const auto entry = platform::resolveDisk(disk);
        platform::RawDevice device;
        if (!entry || device.open(entry->path, platform::RawDevice::Access::Read) != 0) continue;
        const int rc = readDevicePartitions(disk, device, found, kMaxPartitionEntries);
        if (rc != 0) {
            platform::debugOutput("salvor: partition chain of PhysicalDrive" + std::to_string(disk) +
                                  " ended by error " + std::to_string(rc) + "\n");
            if (result == 0) result = rc;
        }
    }
    PartitionTable& table = partitionTable();
    const PartitionEntry* first = nullptr;
    size_t count = 0;
    {
        std::lock_guard lock(table.mutex);
        table.count = found.size();
        for (size_t i = 0; i < found.size(); ++i) table.entries[i] = std::move(found[i]);
        first = table.entries.data();
        count = table.count;
    }
    if (count > 0)
        CSalvorApp::sendTo(window, WM_PARTITION_TABLE, static_cast<platform::WParam>(count),
                           reinterpret_cast<platform::LParam>(first));
    return result;
}

}  // namespace
}  // namespace kv::engine

KV_EXPORT int GetPartitions(KvHwnd window) { return kv::engine::listPartitions(window); }
