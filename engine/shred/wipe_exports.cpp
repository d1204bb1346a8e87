// The wipe job's export and the format export.
#include <string>
#include <sys/stat.h>

#include "app.h"
#include "detect.h"
#include "jobs.h"
#include "platform/devices.h"
#include "platform/drive_guard.h"
#include "platform/rawio.h"
#include "platform/system.h"
#include "salvor/salvor.h"
#include "settings/scan_settings.h"
#include "wipe.h"

namespace kv::engine {

int WipeDrive(platform::Hwnd window, char driveLetter) {
    const WipeSend send = [window](unsigned message, platform::WParam wParam, platform::LParam lParam) {
        CSalvorApp::sendTo(window, message, wParam, lParam);
    };
    const std::optional<platform::DeviceEntry> entry = platform::resolveDrive(driveLetter);
    if (!entry || platform::driveKind(driveLetter) != platform::DriveKind::Removable)
        return 0;
    struct stat st {};
    if (::stat(entry->path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)))
        return 0;

    // Who uses the drive, however it is reached: mounts of it, of its partitions or of its image file, and
    // loop devices reading it. Where that cannot be told, nothing is written.
    const platform::WipePlan plan = platform::planWipe(entry->path);
    switch (plan.way) {
        case platform::WipeWay::Overwrite:
            // Only what the plan judged is written, under the volume lock, which refuses a device opened by
            // someone else.
            return plan.object ? RawWipe(entry->path, *plan.object, send) : 0;
        case platform::WipeWay::FreeSpace:
            // The mount the plan judged, its root held from now on.
            return WipeMountedVolume(plan, [driveLetter] { return CSalvorApp::instance().GetFileSystem(driveLetter, {}); },
                                     send);
        case platform::WipeWay::Untellable:
            platform::debugOutput("wipe of " + entry->path + " refused: whether it is in use cannot be told (" +
                                  (plan.untold.where.empty() ? std::string("the mount table or /sys") : plan.untold.where) +
                                  " cannot be followed)\n");
            return 0;
        case platform::WipeWay::HoldsSystem:
        case platform::WipeWay::InUse: return 0;
    }
    return 0;
}

}  // namespace kv::engine

namespace {

// The shell format call's answers: the format done, or why none was.
constexpr int kShFmtIdDefault = 0xFFFF;
constexpr int kShFmtError = -1;     // 0xFFFFFFFF
constexpr int kShFmtCancel = -2;    // 0xFFFFFFFE: the user said no
constexpr int kShFmtNoFormat = -3;  // 0xFFFFFFFD: the drive cannot be formatted
constexpr unsigned kShFmtOptFull = 0x1;

// The file system a format gives a drive: the one it holds now, else FAT32 up to 32 GiB and exFAT above. The
// detection is the format's own: a format runs on the window's thread beside a scan, whose last error and
// geometry it must not change.
std::string formatFileSystemFor(char letter) {
    switch (kv::engine::detectFileSystem(letter, {}).fsType) {
    case kv::kFsFat12:
    case kv::kFsFat16: return "FAT";
    case kv::kFsFat32: return "FAT32";
    case kv::kFsNtfs: return "NTFS";
    case kv::kFsExfat: return "exFAT";
    default: break;
    }
    const auto entry = kv::platform::resolveDrive(letter);
    kv::platform::RawDevice device;
    const uint64_t sizeBytes =
        entry && device.open(entry->path, kv::platform::RawDevice::Access::Read) == 0 ? device.sizeBytes() : 0;
    return sizeBytes > (uint64_t(32) << 30) ? "exFAT" : "FAT32";
}

}  // namespace

KV_EXPORT int KV_WipeDrive(KvHwnd window, char driveLetter) {
    kv::engine::JobContext context;
    context.hReportWnd = window;
    context.cDrive = driveLetter;
    // Starting it stops a running job through the shared event; the wipe itself is not cancelled.
    return kv::engine::startJob(std::move(context),
                                [](const kv::engine::JobContext& c) { return kv::engine::WipeDrive(c.hReportWnd, c.cDrive); },
                                kv::engine::JobOptions{kv::kJobScan, false});
}

// Formats the drive (0 = A:) through the platform, which accepts only an unmounted removable drive that
// nothing uses. The options' full-format bit asks for a full format, else a quick one. A drive the platform
// would refuse is refused before anyone is asked; otherwise the request (drive, file system, label, quick)
// is put to the confirmation handler the window registered: only a yes formats, and only the device or
// image judged before the question (a name that leads elsewhere by then is refused, nothing written).
// Answers SHFMT_ID_DEFAULT when the format was done, SHFMT_CANCEL on no (and with no handler),
// SHFMT_NOFORMAT when the drive cannot be formatted, SHFMT_ERROR when the format failed or was refused
// after the question.
KV_EXPORT int KV_CallFormatDrive(KvHwnd, unsigned drive, unsigned, unsigned options) {
    if (drive > 25)
        return kShFmtNoFormat;
    const char letter = static_cast<char>('A' + drive);
    if (kv::platform::driveKind(letter) != kv::platform::DriveKind::Removable)
        return kShFmtNoFormat;
    // What is judged here is what the format writes, or nothing: a name that leads elsewhere after the
    // question is refused.
    kv::platform::FormatTarget target;
    if (const int refused = kv::platform::formatRefusal(letter, target); refused != 0) {
        kv::platform::debugOutput("format of " + std::string(1, letter) + ": refused with " + std::to_string(refused) + "\n");
        return kShFmtNoFormat;
    }
    kv::platform::FormatRequest request;
    request.driveLetter = letter;
    request.fileSystem = formatFileSystemFor(letter);
    request.quick = (options & kShFmtOptFull) == 0;
    if (!kv::platform::confirmFormat(request))
        return kShFmtCancel;
    const int code = kv::platform::formatDrive(target, request.fileSystem, request.label, request.quick);
    if (code != 0) {
        kv::platform::debugOutput("format of " + std::string(1, letter) + ": failed with " + std::to_string(code) + "\n");
        return kShFmtError;
    }
    return kShFmtIdDefault;
}
