// The lost-partition search: every sector of a physical disk read in blocks of 100, each boot sector found
// reported to the window as a LostPartitionRecord.
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app.h"
#include "blockrw_session.h"
#include "kelvane/codes.h"
#include "lost_partition_record.h"
#include "platform/events.h"
#include "platform/library.h"
#include "platform/system.h"
#include "salvor/salvor.h"

namespace kv::engine {

namespace {

constexpr uint32_t kSectorsPerBlock = 100;

void debugLine(const std::string& text) { platform::debugOutput("--- --- --- --- " + text + " --- --- --- ---\n\n"); }

// Where the disk ends, in sectors of the size in use: the medium's real size, else the geometry; nothing
// when neither is known (the search then runs until a read fails).
std::optional<uint64_t> diskEnd(const BlockRwSession& blockrw, KvHandle handle, uint32_t sectorSize) {
    if (blockrw.getMediumSize) {
        if (const uint64_t bytes = blockrw.getMediumSize(handle); bytes != 0) return bytes / sectorSize;
    }
    int64_t cylinders = 0;
    uint32_t tracks = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t bytesPerSector = 0;
    if (blockrw.readGeometry(handle, &cylinders, &tracks, &sectorsPerTrack, &bytesPerSector) != 0 || cylinders <= 0)
        return std::nullopt;
    const uint64_t perCylinder = uint64_t{tracks} * sectorsPerTrack;
    if (perCylinder == 0 || static_cast<uint64_t>(cylinders) > std::numeric_limits<uint64_t>::max() / perCylinder)
        return std::nullopt;
    return static_cast<uint64_t>(cylinders) * perCylinder;
}

int searchDisk(int disk, platform::Hwnd window) {
    debugLine("ScanDiskForPartitions");
    debugLine(platform::programDir());
    if (disk < 0 || disk > std::numeric_limits<uint8_t>::max()) return kInvalidParameter;

    BlockRwSession blockrw;
    if (!blockrw.load()) {
        platform::debugOutput("salvor: blockrw could not be loaded\n");
        return 1;
    }
    if (!blockrw.readGeometry) {
        debugLine("fnProcReadGeometry NULL");
    }
    if (!blockrw.openDisc || !blockrw.closeDisc || !blockrw.readPhysical || !blockrw.readGeometry) {
        debugLine("Error NULL");
        return 1;
    }

    platform::debugOutput("\n#### 3.\n");
    BlockRwHandle handle(blockrw.closeDisc);
    if (const int rc = blockrw.openDisc(static_cast<uint8_t>(disk), handle.out()); rc != 0) {
        platform::debugOutput("\n#### 5.\n");
        return rc;
    }
    platform::debugOutput("\n#### 4.\n");

    // The job's worker created the event; called directly, without a worker, there is nothing to cancel by.
    const platform::Event::Handle cancel = platform::Event::open(kCancelEventName);
    if (!cancel) return kCancelled;

    // The block holds 100 sectors of the size blockrw transfers now, whatever a plug-in set it to.
    const uint32_t sectorSize = blockrw.sectorSize();
    std::vector<uint8_t> block(size_t{kSectorsPerBlock} * sectorSize);

    const std::optional<uint64_t> end = diskEnd(blockrw, handle.get(), sectorSize);
    if (end) {
        debugLine("Total Sectors : " + std::to_string(*end) + ".");
        CSalvorApp::sendTo(window, WM_SCAN_RANGE, kRangeFat, static_cast<platform::LParam>(*end));
    }

    ResultStore& results = CSalvorApp::instance().results();
    uint64_t sector = 0;
    uint64_t examined = 0;
    int found = 0;
    int lastRead = 0;
    while (!end || sector < *end) {
        // The last block stops at the end of the disk rather than reading past it.
        const uint32_t count =
            end ? static_cast<uint32_t>(std::min<uint64_t>(kSectorsPerBlock, *end - sector)) : kSectorsPerBlock;
        std::fill(block.begin(), block.end(), 0);
        lastRead = blockrw.readPhysical(handle.get(), sector, block.data(), count, block.size());
        if (lastRead != 0) break;
        for (uint32_t k = 0; k < count; ++k) {
            if (cancel->isSet()) return kCancelled;
            platform::debugOutput("Sector : " + std::to_string(examined) + ". --- --- --- ---\n\n");
            ++examined;
            CSalvorApp::sendTo(window, WM_SCAN_PROGRESS, 1, 0);
            const std::span<const uint8_t> bytes(block.data() + size_t{k} * sectorSize, sectorSize);
            if (!looksLikeBootSector(bytes)) continue;
            // The index counts the records sent before; a disk of nothing but boot sectors keeps it at its top.
            const auto index = static_cast<int16_t>(std::min(found, int{std::numeric_limits<int16_t>::max()}));
            auto record = makeLostPartitionRecord(bytes, static_cast<uint8_t>(disk), sector + k, index);
            if (!record) continue;
            LostPartitionRecord* kept = results.keepFound(*record);
            CSalvorApp::sendTo(window, WM_FOUND_ITEM, kFoundLostPartition, reinterpret_cast<platform::LParam>(kept));
            ++found;
        }
        sector += count;
    }

    platform::debugOutput("End Sector : " + std::to_string(examined) + ". --- --- --- ---\n\n");
    CSalvorApp::sendTo(window, WM_SCAN_PROGRESS, 0, 0);
    platform::debugOutput("\n**************************************\nFailed on cluster " +
                          std::to_string(static_cast<uint32_t>(sector)) +
                          "\n**************************************\n");
    return lastRead;
}

}  // namespace
}  // namespace kv::engine

KV_EXPORT int ScanDiskForPartitions(int disk, KvHwnd window) { return kv::engine::searchDisk(disk, window); }
