// fsfat16's one application object, around a FAT16 volume.
#include "fat16/fat16_filesystem.h"
#include "frame/plugin_app.h"

namespace kv::frame {

CPlugInApp& theApp() {
    static CPlugInApp app(std::make_unique<fat::CFAT16FileSystem>());
    return app;
}

}  // namespace kv::frame
