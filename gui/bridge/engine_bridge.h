// The main window's end of the engine's window messages: registers a window handle with the platform's
// window registry and turns each message into a typed Qt signal on the window's thread.
//
// The engine sends from its worker threads and waits until the message is handled; the bridge copies every
// record and text a message points to before it emits, so the window owns what it keeps and never reads
// the engine's memory after the send (the engine frees its arrays at every Start and Stop).
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

#include "kelvane/records.h"
#include "platform/window_registry.h"

namespace kv::gui {

class EngineBridge : public QObject {
    Q_OBJECT
public:
    explicit EngineBridge(QObject* parent = nullptr);
    ~EngineBridge() override;

    platform::Hwnd hwnd() const { return hwnd_; }

    // Handles one message as the registry hands it over (on the window's thread).
    platform::LResult handle(unsigned message, platform::WParam wParam, platform::LParam lParam);

signals:
    void foundFile(const kv::FindFileStruct& record);                 // WM_FOUND_ITEM, wParam 0
    void foundLostPartition(const kv::LostPartitionRecord& record);   // wParam 2
    void foundPartitionFile(const kv::PartitionFileRecord& record);   // wParam 3
    void scanRange(quint64 total);                                    // WM_SCAN_RANGE
    // WM_SCAN_PROGRESS: a step or status as sent; quick-scan steps come through quickStep.
    void scanProgress(quint64 wParam, qint64 lParam);
    void quickStep(quint64 step);
    // WM_SCAN_PROGRESS with lParam 3: the folder being scanned, from both fields of the engine's record.
    void scanFolder(const QString& filePath, const QString& fileName);
    void jobDone(unsigned kind, int result);  // WM_JOB_DONE: a scan's result code (0 for other jobs)
    void scanResults(const std::vector<kv::FindFileStruct>& results); // WM_SCAN_RESULTS
    void carveResults(const std::vector<kv::CarvedFile>& results);    // WM_CARVE_RESULTS
    void quickResults(const std::vector<kv::QuickScanEntry>& results);// WM_QUICK_RESULTS
    void fileCount(quint64 count);                                    // WM_FILE_COUNT
    void driveDisconnected();                                         // WM_DRIVE_DISCONNECTED
    void partitionTable(const std::vector<kv::PartitionEntry>& entries);  // WM_PARTITION_TABLE
    void carvedFileName(const QString& name);                         // WM_CARVED_FILE_NAME
    void previewInfo(const kv::PreviewResult& info);                  // WM_PREVIEW_INFO

private:
    platform::Hwnd hwnd_ = 0;
};

}  // namespace kv::gui
