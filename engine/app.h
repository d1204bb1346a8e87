// The engine's one application object, its result arrays and the sending of window messages.
//
// Every part of the engine reaches its state through CSalvorApp::instance(). Values that a job's worker and
// the window's thread both touch are atomics or sit behind the object's locks; the jobs themselves run one at
// a time (jobs.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "detect.h"
#include "jobs.h"
#include "kelvane/codes.h"
#include "kelvane/records.h"
#include "platform/window_registry.h"

namespace kv::engine {

// The longest path the platform opens (PATH_MAX less its terminating zero). Longer paths are refused with
// kPathTooLong instead of being cut or copied into a fixed buffer.
inline constexpr size_t kMaxPathBytes = 4095;
inline bool pathFits(std::string_view path) { return path.size() <= kMaxPathBytes; }

// The engine-owned result arrays. A published array lives until its release export, or until a new scan
// of the same kind replaces it (then the old one is freed). A send in progress holds its own reference, so
// a release from the window's thread never pulls an array from under a message being handled.
class ResultStore {
public:
    using FatArray = std::shared_ptr<const std::vector<FindFileStruct>>;
    using CarvedArray = std::shared_ptr<const std::vector<CarvedFile>>;
    using QuickArray = std::shared_ptr<const std::vector<QuickScanEntry>>;

    FatArray setFat(std::vector<FindFileStruct> results);
    FatArray setNtfs(std::vector<FindFileStruct> results);
    CarvedArray setCarved(std::vector<CarvedFile> results);
    QuickArray setQuick(std::vector<QuickScanEntry> results);

    FatArray fat() const;
    FatArray ntfs() const;
    CarvedArray carved() const;
    QuickArray quick() const;

    // KV_FreeMemory: the carving array, else the FAT array; 1 when one was freed, else 0.
    int freeCarvedOrFat();
    int freeNtfs();   // 1 or 0
    void freeQuick();

    // Single records sent with WM_FOUND_ITEM: kept (at a stable address) until the next scan starts.
    FindFileStruct* keepFound(FindFileStruct record);
    LostPartitionRecord* keepFound(LostPartitionRecord record);
    PartitionFileRecord* keepFound(PartitionFileRecord record);
    void clearFound();
    size_t foundCount() const;

    // The text of the last WM_CARVED_FILE_NAME; the pointer stays valid until the next call.
    const std::string* setCarvedName(std::string name);

private:
    mutable std::mutex mutex_;
    FatArray fat_;
    FatArray ntfs_;
    CarvedArray carved_;
    QuickArray quick_;
    std::list<FindFileStruct> foundFiles_;
    std::list<LostPartitionRecord> foundPartitions_;
    std::list<PartitionFileRecord> foundPartitionFiles_;
    std::string carvedName_;
};

// Geometry of the last boot sector a detection parsed.
struct VolumeGeometry {
    uint32_t clusterCount = 0;
    uint32_t bytesPerSector = 0;
    uint64_t totalSectors = 0;
    uint32_t rootDirEntries = 0;
    bool noFatData = false;
};

class CSalvorApp {
public:
    static CSalvorApp& instance();

    // The window that receives the messages of synchronous exports (and of jobs, which also keep their own).
    void Initialise(platform::Hwnd window, std::string_view text);
    platform::Hwnd reportWindow() const { return m_hReportWnd.load(std::memory_order_acquire); }
    void setReportWindow(platform::Hwnd window) { m_hReportWnd.store(window, std::memory_order_release); }
    // The report window has just started its display: a scan gives it 100 ms before the first message.
    // A host that draws nothing (a headless window) is not kept waiting.
    void settleReportWindow() const;

    // Detection of a drive letter (0 or ' ' with an image path: the image); sets the last error and the
    // geometry and answers the type 0 to 5. The retrying form asks once more after 50 ms when the first
    // answer is 0.
    int GetFileSystem(char driveLetter, std::string_view imagePath);
    int GetFileSystemWithRetry(char driveLetter, std::string_view imagePath);
    VolumeGeometry geometry() const;

    uint32_t fsType() const { return m_nFsType.load(std::memory_order_acquire); }
    void setFsType(uint32_t type) { m_nFsType.store(type, std::memory_order_release); }
    void SetLastErrorCode(uint32_t code) { m_nLastError.store(code, std::memory_order_release); }
    uint32_t GetLastErrorCode() const { return m_nLastError.load(std::memory_order_acquire); }

    ResultStore& results() { return results_; }

    // Sends a message and waits until the window has handled it. report() goes to the window of the job
    // running on the calling thread, or else to the report window.
    platform::LResult report(unsigned message, platform::WParam wParam, platform::LParam lParam);
    static platform::LResult sendTo(platform::Hwnd window, unsigned message, platform::WParam wParam,
                                    platform::LParam lParam);
    // A quick-scan step: tagged with kQuickStepTag so that no step value reads as a status.
    void reportQuickStep(uint64_t step);

    CSalvorApp(const CSalvorApp&) = delete;
    CSalvorApp& operator=(const CSalvorApp&) = delete;

private:
    CSalvorApp() = default;
    ~CSalvorApp() = default;  // never called: the object outlives every worker (see instance())

    std::atomic<platform::Hwnd> m_hReportWnd{0};
    std::atomic<uint32_t> m_nFsType{0};
    std::atomic<uint32_t> m_nLastError{0};
    mutable std::mutex geometryMutex_;
    VolumeGeometry geometry_;
    ResultStore results_;
};

}  // namespace kv::engine
