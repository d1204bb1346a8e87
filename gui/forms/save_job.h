// The save job: one worker thread that copies a list of found items out, one after the other, through
// the engine's recovery exports, while the window's thread stays free (no event loop runs inside a
// handler). The window settles every target first (name questions, free space); the job only copies.
//
// Cancel is cooperative: the worker stops before its next item and no thread is ever killed. The item
// that was being copied when Cancel came is finished by the export, then removed again and not counted
// as saved, so what the counters say is what the folder holds. A drive that went away (2 or 1006) stops
// the job too; any other answer counts as a failed item and the job goes on.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/engine_api.h"
#include "models/result_set.h"
#include "platform/safepath.h"

namespace kv::gui {

// Where the items of one save come from.
struct SaveSource {
    std::shared_ptr<const ResultSet> results;
    int fsType = 0;             // iFatNo of the scanned volume
    char driveLetter = 0;       // the scanned drive
    bool physicalDisk = false;  // carved from a physical disk or a partition of one
    int diskNumber = 0;
};

// One item to copy out: an item of the result set and its settled target.
struct SaveTask {
    size_t item = 0;
    std::string target;
    platform::WhenTaken whenTaken = platform::WhenTaken::Replace;
};

// Why a job ended: it ran through (0), the drive went away (2 or 1006), or Cancel (kCancelled).
class SaveJob : public QObject {
    Q_OBJECT
public:
    explicit SaveJob(EngineApi& engine, QObject* parent = nullptr);
    ~SaveJob() override;  // cancels and waits for the worker

    // Starts the worker; false (nothing started) while a job runs.
    bool start(SaveSource source, std::vector<SaveTask> tasks);
    void cancel();
    bool running() const { return running_; }
    // Waits for the worker to end (the window's exit).
    void wait();

    // Copies one item on the calling thread: the engine call that fits the item's kind and the source,
    // then the item's attributes. Also what a preview copy uses.
    static int saveOne(EngineApi& engine, const SaveSource& source, const SaveTask& task, std::string* written);

signals:
    // Each item that ran, in order: its place in the list, the export's answer (kCancelled for the item
    // that Cancel cut short) and the file written.
    void itemDone(int position, int result, const QString& written);
    // After the last itemDone: the reason it ended, and how many items were saved and failed.
    void finished(int reason, int saved, int failed);

private:
    void run(SaveSource source, std::vector<SaveTask> tasks);
    void join();

    EngineApi& engine_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};

}  // namespace kv::gui
