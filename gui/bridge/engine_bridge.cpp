// Window messages to Qt signals, with the records copied into values the window owns.
#include "bridge/engine_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "kelvane/codes.h"

namespace kv::gui {
namespace {

// Result arrays come from our own engine, but a count is still bounded before it sizes a copy.
constexpr uint64_t kMaxRecords = 50'000'000;

template <typename T>
const T* recordAt(platform::LParam lParam) {
    return reinterpret_cast<const T*>(static_cast<uintptr_t>(lParam));
}

template <typename T>
std::vector<T> copyArray(platform::WParam count, platform::LParam first) {
    const T* begin = recordAt<T>(first);
    if (begin == nullptr || count == 0 || count > kMaxRecords) return {};
    return std::vector<T>(begin, begin + count);
}

QString fromEngineText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

EngineBridge::EngineBridge(QObject* parent) : QObject(parent) {
    // Sends from other threads wait for the window's event loop. They are posted to the application
    // object, which outlives every window; the registry drops them once this handle is unregistered.
    hwnd_ = platform::registerWindow(
        [this](unsigned message, platform::WParam wParam, platform::LParam lParam) { return handle(message, wParam, lParam); },
        [](const std::function<void()>& call) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) return;
            QMetaObject::invokeMethod(app, [&call] { call(); }, Qt::BlockingQueuedConnection);
        });
}

EngineBridge::~EngineBridge() { platform::unregisterWindow(hwnd_); }

platform::LResult EngineBridge::handle(unsigned message, platform::WParam wParam, platform::LParam lParam) {
    switch (message) {
        case WM_FOUND_ITEM:
            if (lParam == 0) break;
            if (wParam == kFoundFile) emit foundFile(FindFileStruct(*recordAt<FindFileStruct>(lParam)));
            else if (wParam == kFoundLostPartition) emit foundLostPartition(LostPartitionRecord(*recordAt<LostPartitionRecord>(lParam)));
            else if (wParam == kFoundPartitionFile) emit foundPartitionFile(PartitionFileRecord(*recordAt<PartitionFileRecord>(lParam)));
            break;
        case WM_SCAN_RANGE:
            emit scanRange(static_cast<quint64>(lParam < 0 ? 0 : lParam));
            break;
        case WM_SCAN_PROGRESS:
            // A quick-scan step carries its own tag in wParam, which no record address can be, and a wipe
            // step the wipe's range kind (its step 3 is no folder); lParam 3 with any other non-zero wParam
            // points to the engine's folder record for this send only.
            if (wParam == kQuickStepTag) {
                emit quickStep(static_cast<quint64>(lParam < 0 ? 0 : lParam));
            } else if (lParam == kProgressFolder && wParam != 0 && wParam != kRangeWipe) {
                const FindFileStruct& folder = *reinterpret_cast<const FindFileStruct*>(wParam);
                emit scanFolder(fromEngineText(folder.csFilePath), fromEngineText(folder.csFileName));
            } else {
                emit scanProgress(wParam, lParam);
            }
            break;
        case WM_JOB_DONE:
            emit jobDone(static_cast<unsigned>(wParam), static_cast<int>(lParam));
            break;
        case WM_SCAN_RESULTS:
            emit scanResults(copyArray<FindFileStruct>(wParam, lParam));
            break;
        case WM_CARVE_RESULTS:
            emit carveResults(copyArray<CarvedFile>(wParam, lParam));
            break;
        case WM_QUICK_RESULTS:
            emit quickResults(copyArray<QuickScanEntry>(wParam, lParam));
            break;
        case WM_FILE_COUNT:
            emit fileCount(wParam);
            break;
        case WM_DRIVE_DISCONNECTED:
            emit driveDisconnected();
            break;
        case WM_PARTITION_TABLE:
            emit partitionTable(copyArray<PartitionEntry>(wParam, lParam));
            break;
        case WM_CARVED_FILE_NAME:
            if (lParam != 0) emit carvedFileName(fromEngineText(*recordAt<std::string>(lParam)));
            break;
        case WM_PREVIEW_INFO:
            if (lParam != 0) emit previewInfo(PreviewResult(*recordAt<PreviewResult>(lParam)));
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace kv::gui
