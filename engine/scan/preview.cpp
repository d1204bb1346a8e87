// KV_RawFilePreview: the preview of a found picture through the RawFilePreview export of the plug-in of its
// drive (fsfat32 for a file carved from a physical disk), with the photo details sent while it runs.
#include <string>

#include "app.h"
#include "detect.h"
#include "plugins.h"
#include "report_callbacks.h"
#include "salvor/salvor.h"

KV_EXPORT int KV_RawFilePreview(uint64_t start, const char* tempPath, uint32_t unused, int startKind,
                                char driveLetter, const char* /*text*/, uint64_t sizeBytes, int disk,
                                KvHwnd window) {
    using namespace kv::engine;
    CSalvorApp::instance().setReportWindow(window);
    const std::string path = tempPath ? tempPath : "";
    if (!pathFits(path)) return kv::kPathTooLong;
    // The detection is the preview's own: a preview runs beside a scan and must not change the scan's
    // file-system type or geometry.
    // A FAT boot sector without sizes is refused by every FAT plug-in, which reads such a drive raw: fsfat32
    // does so without telling the user once more that the card is corrupted.
    std::string library = plugInName(kv::kFsFat32);
    if (driveLetter != '*') {
        const Detection detection = detectFileSystem(driveLetter, "");
        if (detection.fsType == kv::kFsNtfs || !detection.boot.noFatData) library = plugInName(detection.fsType);
    }
    if (library.empty()) return kv::kPluginMissing;
    const PlugInHandle plugIn = loadPlugInLibrary(library);
    if (!plugIn || !plugIn->rawFilePreview) return kv::kPluginMissing;
    return plugIn->rawFilePreview(start, path.c_str(), unused, startKind, driveLetter, 0, sizeBytes, disk,
                                  &PreviewCallback);
}
