// fsfat12's one application object, around a FAT12 volume.
#include "fat12/fat12_filesystem.h"
#include "frame/plugin_app.h"

namespace kv::frame {

CPlugInApp& theApp() {
    static CPlugInApp app(std::make_unique<fat::CFAT12FileSystem>());
    return app;
}

}  // namespace kv::frame
