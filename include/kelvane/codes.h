// Result codes, file-system types, access modes and window message numbers shared by all libraries.
#pragma once

#include <cstdint>

namespace kv {

// Result codes shared by the plug-ins and the engine. Other values are Windows error codes passed
// through (see platform/errors.h for the mapping from errno).
enum Result : int {
    kOk = 0,
    kDeviceGone = 2,          // ERROR_FILE_NOT_FOUND: the drive or image went away
    kReadError = 3,
    kWrongFileSystem = 4,
    kWriteError = 6,
    kTargetWriteFailed = 7,   // a write to the recovered file failed while its drive is still present
    kSignatureDbInvalid = 8,
    kPreviewReadError = 23,
    kNotDone = 50,            // ERROR_NOT_SUPPORTED: an export whose body this build does not have
    kInvalidParameter = 87,   // ERROR_INVALID_PARAMETER
    kPluginMissing = 100,
    kTargetNotOpened = 101,   // also: nothing to copy, plug-in not initialised, recoverability not estimated
    kCancelled = 102,
    kPathTooLong = 206,       // ERROR_FILENAME_EXCED_RANGE
    kDeviceRemoved = 1006,    // ERROR_FILE_INVALID: the device behind an open handle went away
    kRecordsDisagree = 1392,  // ERROR_FILE_CORRUPT: a scan read everything, but two records of some files disagree
};

// Windows error codes that the platform layer answers for errno values.
enum WinError : int {
    kErrorAccessDenied = 5,
    kErrorSharingViolation = 32,
    kErrorDiskFull = 112,
    kErrorCrc = 23,
};

// File-system type codes.
enum FsType : int {
    kFsNone = 0,
    kFsFat12 = 1,
    kFsFat16 = 2,
    kFsFat32 = 3,
    kFsNtfs = 4,
    kFsExfat = 5,
};

// Disk access modes of a plug-in's disk source.
enum AccessMode : int16_t {
    kAccessDrive = 0,
    kAccessImage = 1,
    kAccessPhysical = 2,
};

// RecoverFromKnownCluster's first value: the start sector holds the file's FILE record (an NTFS quick-scan
// file that is not one plain run), whose runs the copy follows; any other value: the run starts there.
inline constexpr uint32_t kStartIsFileRecord = 1;

// RawFilePreview's start kind (its low 16 bits): the start is a cluster number; fsntfs also takes a copy that
// already stands at the temporary path; any other value: the start is a sector number.
inline constexpr int kPreviewStartIsCluster = 1;
inline constexpr int kPreviewStartIsCopy = 2;

// Quick-scan run states.
enum RunState : int32_t {
    kRun = 0,
    kPause = 1,
    kStop = 2,
};

// Preview result codes: which kind of thumbnail the raw decoder wrote.
enum PreviewCode : int {
    kPreviewJpeg = 1111,
    kPreviewPsd = 2222,
    kPreviewPgm = 3333,
    kPreviewPpm = 4444,
    kPreviewPam = 5555,       // from picconv: "declined, decode it yourself"
    kPreviewOther = 6666,
};

// Window messages from the engine to the main window.
constexpr unsigned kWmUser = 0x0400;
enum Message : unsigned {
    WM_FOUND_ITEM = kWmUser + 1,
    WM_SCAN_RANGE = kWmUser + 3,
    WM_SCAN_PROGRESS = kWmUser + 4,
    WM_JOB_DONE = kWmUser + 5,
    WM_SCAN_RESULTS = kWmUser + 10,
    WM_CARVE_RESULTS = kWmUser + 11,
    WM_FILE_COUNT = kWmUser + 12,
    WM_DRIVE_DISCONNECTED = kWmUser + 13,
    WM_PARTITION_TABLE = kWmUser + 14,
    WM_CARVED_FILE_NAME = kWmUser + 16,
    WM_QUICK_RESULTS = kWmUser + 17,
    WM_PREVIEW_INFO = kWmUser + 18,
};

// wParam of WM_FOUND_ITEM.
enum FoundItemKind : unsigned { kFoundFile = 0, kFoundLostPartition = 2, kFoundPartitionFile = 3 };

// wParam of WM_SCAN_RANGE.
enum RangeKind : unsigned { kRangeFat = 0, kRangeNtfs = 1, kRangeSteps = 2, kRangeWipe = 4 };

// lParam events of WM_SCAN_PROGRESS; any other lParam is a progress step.
enum ProgressEvent : long {
    kProgressBootSector = 1,
    kProgressDirTable = 2,
    kProgressFolder = 3,
    kProgressNtfsPassEnd = 4,
    kProgressFsType = 191,
};
inline constexpr unsigned kQuickStepTag = 7;  // wParam of a quick-scan step (lParam the step): odd, no type

// wParam of WM_JOB_DONE.
enum JobKind : unsigned { kJobScan = 0, kJobCarveOrQuick = 1, kJobLostPartitions = 2, kJobPartitionScan = 3 };

// Name of the engine's manual-reset cancel event.
inline constexpr const char* kCancelEventName = "__DATARECOVER__";

}  // namespace kv
