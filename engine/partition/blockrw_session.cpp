// Binding blockrw.so for the lost-partition search, the partition scan's detection and the drive image.
#include "blockrw_session.h"

namespace kv::engine {

// Returns true as soon as the library loads, whatever the lookups below give; callers such as the
// disk search check each pointer they use before calling it.
bool BlockRwSession::load() {
    library = platform::Library::load("blockrw");
    if (!library) return false;
    openDisc = library->get<decltype(openDisc)>("OpenDiscRaw");
    closeDisc = library->get<decltype(closeDisc)>("CloseDiscRaw");
    readPhysical = library->get<decltype(readPhysical)>("ReadPhysicalSector");
    readGeometry = library->get<decltype(readGeometry)>("ReadDiskGeometry");
    openDrive = library->get<decltype(openDrive)>("OpenDriveRaw");
    closeDrive = library->get<decltype(closeDrive)>("CloseDriveRaw");
    readSector = library->get<decltype(readSector)>("ReadSector");
    readSectorRun = library->get<decltype(readSectorRun)>("ReadSector_Ext");
    setSectorSize = library->get<decltype(setSectorSize)>("SetSectorSize");
    getSectorSize = library->get<decltype(getSectorSize)>("GetSectorSize");
    getMediumSize = library->get<decltype(getMediumSize)>("GetMediumSize");
    return true;
}

uint32_t BlockRwSession::sectorSize() const {
    // Without the export the size is 512; a negative answer, cast to uint64_t, becomes a huge
    // value before the check.
    const int size = getSectorSize ? getSectorSize() : 512;
    return isSupportedSectorSize(static_cast<uint64_t>(size)) ? static_cast<uint32_t>(size) : 512;
}

uint64_t BlockRwSession::mediumSectors(KvHandle handle, uint32_t bytesPerSector) const {
    // A zero sector size would divide by zero, so it answers 0, as a missing export does.
    if (!getMediumSize || bytesPerSector == 0) return 0;
    // Integer division drops a partial last sector: 1,000,000,100 bytes at 512 give 1,953,125
    // sectors.
    return getMediumSize(handle) / bytesPerSector;
}

}  // namespace kv::engine
