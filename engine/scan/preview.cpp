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
    // file-system type or geometry. A file carved from a physical disk is read by fsfat32; one of a drive by
    // the plug-in the one rule of raw drives chooses (fsfat32 on the raw drive when its volume cannot be read).
    PlugInHandle plugIn;
    if (driveLetter == '*') {
        plugIn = loadPlugInLibrary(plugInName(kv::kFsFat32));
    } else {
        const Detection detection = detectFileSystem(driveLetter, "");
        if (detection.fsType < kv::kFsFat12 || detection.fsType > kv::kFsExfat) return kv::kPluginMissing;
        plugIn = driveReaderFor(detection.fsType, detection.boot.noFatData, (startKind & 0xFFFF) != kv::kPreviewStartIsCluster)
                     .plugIn;
    }
    if (!plugIn || !plugIn->rawFilePreview) return kv::kPluginMissing;
    return plugIn->rawFilePreview(start, path.c_str(), unused, startKind, driveLetter, 0, sizeBytes, disk,
                                  &PreviewCallback);
}
