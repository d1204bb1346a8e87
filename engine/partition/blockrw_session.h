// blockrw.so loaded by name for one job or one call, with the exports the disk and image bodies use.
#pragma once

#include <memory>

#include "kelvane/blockrw.h"
#include "kelvane/sectors.h"
#include "platform/library.h"

namespace kv::engine {

struct BlockRwSession {
    std::unique_ptr<platform::Library> library;
    decltype(&OpenDiscRaw) openDisc = nullptr;
    decltype(&CloseDiscRaw) closeDisc = nullptr;
    decltype(&ReadPhysicalSector) readPhysical = nullptr;
    decltype(&ReadDiskGeometry) readGeometry = nullptr;
    decltype(&OpenDriveRaw) openDrive = nullptr;
    decltype(&CloseDriveRaw) closeDrive = nullptr;
    decltype(&ReadSector) readSector = nullptr;
    decltype(&ReadSector_Ext) readSectorRun = nullptr;
    decltype(&SetSectorSize) setSectorSize = nullptr;
    decltype(&GetSectorSize) getSectorSize = nullptr;
    decltype(&GetMediumSize) getMediumSize = nullptr;

    // Loads "<program folder>/blockrw.so" and binds whatever it exports; false when it does not load.
    bool load();
    // The process-wide transfer size in use: blockrw's own, or 512 when it cannot say or says nonsense.
    uint32_t sectorSize() const;
    // The medium's size in sectors of `sectorSize` (0 when unknown); a partial last sector is not counted.
    uint64_t mediumSectors(KvHandle handle, uint32_t sectorSize) const;
};

// Closes a blockrw handle through the given export when it goes out of scope.
class BlockRwHandle {
public:
    using Close = int (*)(KvHandle);
    explicit BlockRwHandle(Close close) : close_(close) {}
    ~BlockRwHandle() {
        if (handle_ != 0 && close_ != nullptr) close_(handle_);
    }
    BlockRwHandle(const BlockRwHandle&) = delete;
    BlockRwHandle& operator=(const BlockRwHandle&) = delete;
    KvHandle* out() { return &handle_; }
    KvHandle get() const { return handle_; }

private:
    Close close_;
    KvHandle handle_ = 0;
};

}  // namespace kv::engine
