// The exports every plug-in shares (attach, detach, scan, pause); each forwards to the application's
// file-system object.
#include <type_traits>

#include "frame/plugin_app.h"
#include "kelvane/export.h"

using kv::frame::guardedExport;
using kv::frame::theApp;

KV_EXPORT int InitialisePlugInD(int driveLetter, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] { return theApp().FileSystem().InitialiseDrive(driveLetter, report); });
}

KV_EXPORT int InitialisePlugInI(const char* imagePath, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] {
        return theApp().FileSystem().InitialiseImage(imagePath ? imagePath : "", report);
    });
}

KV_EXPORT int InitialisePlugInP(int diskNumber, uint64_t startSector, kv::PartitionScanCallback report) {
    return guardedExport(kv::kReadError, [&] {
        return theApp().FileSystem().InitialisePartition(diskNumber, startSector, report);
    });
}

KV_EXPORT int DeInitializePlugIn() {
    return guardedExport(kv::kReadError, [] { return theApp().FileSystem().DeInitialise(); });
}

KV_EXPORT int ScanDrive() {
    return guardedExport(kv::kReadError, [] { return theApp().FileSystem().ScanDrive(); });
}

// ScanDisk is ScanDrive under its second name: one entry point, one address.
KV_EXPORT int ScanDisk() __attribute__((alias("ScanDrive")));

KV_EXPORT int CallPauseScan(int pause) { return theApp().FileSystem().CallPauseScan(pause); }

KV_EXPORT int PauseQuickScan(int state) { return theApp().FileSystem().PauseQuickScan(state); }

// The engine binds these by name with the types of plugin_api.h; a drifted signature fails here.
static_assert(std::is_same_v<decltype(&InitialisePlugInD), kv::plugin::InitialisePlugInD>);
static_assert(std::is_same_v<decltype(&InitialisePlugInI), kv::plugin::InitialisePlugInI>);
static_assert(std::is_same_v<decltype(&InitialisePlugInP), kv::plugin::InitialisePlugInP>);
static_assert(std::is_same_v<decltype(&DeInitializePlugIn), kv::plugin::DeInitializePlugIn>);
static_assert(std::is_same_v<decltype(&ScanDrive), kv::plugin::ScanDrive>);
static_assert(std::is_same_v<decltype(&ScanDisk), kv::plugin::ScanDisk>);
static_assert(std::is_same_v<decltype(&CallPauseScan), kv::plugin::CallPauseScan>);
static_assert(std::is_same_v<decltype(&PauseQuickScan), kv::plugin::PauseQuickScan>);
