// The FAT12 boot sector: the core's checks, after telling the user about a sector 0 that cannot describe
// any volume.
#include "fat12/fat12_filesystem.h"

#include "platform/system.h"

namespace kv::fat {

int CFAT12FileSystem::ParseBootSector() {
    BootSector boot;
    if (loadBootSector(m_SectorBuffer->Data(), boot) && (boot.bytesPerSector == 0 || boot.sectorsPerCluster == 0)) {
        // Shown on the thread that opened the volume; the sector size stays as it was.
        platform::messageBox(kCorruptedMessage, kMessageCaption, platform::kMbOk);
        return kWrongFileSystem;
    }
    return CFATFileSystem::ParseBootSector();
}

}  // namespace kv::fat
