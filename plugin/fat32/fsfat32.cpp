// fsfat32's one application object, around a FAT32 volume.
#include "common/plugin_app.h"
#include "fat32/fat32_filesystem.h"

namespace kv::fat {

CPlugInApp& theApp() {
    static CPlugInApp app(std::make_unique<CFAT32FileSystem>());
    return app;
}

}  // namespace kv::fat
