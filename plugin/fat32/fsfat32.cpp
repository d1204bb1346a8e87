// fsfat32's one application object, around a FAT32 volume.
#include "fat32/fat32_filesystem.h"
#include "frame/plugin_app.h"

namespace kv::frame {

CPlugInApp& theApp() {
    static CPlugInApp app(std::make_unique<fat::CFAT32FileSystem>());
    return app;
}

}  // namespace kv::frame
