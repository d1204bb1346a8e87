// What every file-system plug-in holds whatever its file system: the medium it is attached to, the
// engine's report slots, and the pause and cancel state of the operation that runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/disk_source.h"
#include "kelvane/plugin_api.h"
#include "kelvane/records.h"
#include "platform/events.h"

namespace kv::frame {

class CFileSystem {
public:
    explicit CFileSystem(int16_t fileSystemType) : m_nFileSystemType(fileSystemType) {}
    virtual ~CFileSystem();
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // --- What each file system supplies.
    // Reads the volume's first sector and parses it: 0, 3 unreadable, 4 not a volume of this kind.
    virtual int ReadBootSector() = 0;
    // The deleted-file scan of the attached volume.
    virtual int ScanDrive() = 0;
    virtual uint32_t GetNumRootDirEntries() = 0;
    // The parsed volume's sector size; 0 before a boot sector was parsed.
    virtual uint32_t BytesPerSector() const = 0;
    // The first sector of allocation unit `cluster`; false when the volume has no such unit.
    virtual bool ClusterFirstSector(uint64_t cluster, uint64_t& sector) const = 0;
    // Where the data of a found file of sizeBytes that begins at allocation unit `startCluster` lie, in
    // order: 0; 87 when the volume has no such unit; or the error of a lookup. Runs that cover less than
    // the size leave the rest on no sector of the volume. This form takes the units from the start on, one
    // run.
    virtual int FoundFileRuns(uint64_t startCluster, uint64_t sizeBytes, std::vector<SectorRun>& runs);
    // Whether the raw preview reads files carved from a whole disk (drive '*'); a module that does not
    // takes '*' as a drive letter like any other, and the engine sends such previews elsewhere.
    virtual bool PreviewsDiskCarvings() const { return true; }

    // --- Attaching.
    // Replaces the medium: the earlier source is closed and the cache starts empty. Tests attach fakes here.
    virtual void AttachSource(std::shared_ptr<CDiskSource> source);
    int InitialiseDrive(int driveLetter, ReportCallback report);
    int InitialiseImage(const std::string& imagePath, ReportCallback report);
    int InitialisePartition(int diskNumber, uint64_t startSector, PartitionScanCallback report);
    int InitialisePhysical(int driveLetter, int flag, int diskNumber, ReportCallback report);
    int DeInitialise();
    // The raw preview's announcement: no image, and reports go to `report`.
    void PrepareRawPreview(ReportCallback report) {
        m_csImagePath.clear();
        m_pfnReport = report;
    }

    // --- Pausing, from the engine's thread while a scan runs on another.
    int CallPauseScan(int pause);
    int PauseQuickScan(int state);

    CSectorBuffer& SectorBuffer() { return *m_SectorBuffer; }
    bool HasSource() const { return m_SectorBuffer != nullptr; }
    int16_t FileSystemType() const { return m_nFileSystemType; }
    int16_t AccessMode() const { return m_nAccessMode; }
    bool ScanPaused() const { return m_bScanPaused.load(); }
    int32_t QuickScanState() const { return m_nQuickScanState.load(); }

protected:
    // Opens the engine's cancel event for one operation and closes it when the operation ends.
    class CancelScope {
    public:
        explicit CancelScope(CFileSystem& fs);
        ~CancelScope();
    private:
        CFileSystem& m_Fs;
    };
    bool CancelRequested() const;
    // Holds while the pause flag is set; a cancel ends the wait. Sleeps between looks.
    void WaitWhilePaused() const;
    void ReportEvent(const char* kind, const char* subKind = "", const std::string& path = {}, uint32_t value = 0,
                     uint64_t sector = 0);

    std::atomic<bool> m_bScanPaused{false};
    std::atomic<int32_t> m_nQuickScanState{kRun};
    platform::Event::Handle m_hCancelEvent;
    ReportCallback m_pfnReport = nullptr;
    PartitionScanCallback m_pfnPartitionReport = nullptr;
    QuickScanCallback m_pfnQuickScanReport = nullptr;
    SectorScanCallback m_pfnSectorScanReport = nullptr;
    std::unique_ptr<CSectorBuffer> m_SectorBuffer;  // general cache: one sector, or runs for copy-outs
    char m_cDriveLetter = 0;
    std::string m_csImagePath;
    int16_t m_nFileSystemType = 0;
    int16_t m_nAccessMode = kAccessDrive;
};

}  // namespace kv::frame
