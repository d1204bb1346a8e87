// The save job's worker.
#include "forms/save_job.h"

#include <filesystem>

#include "forms/save_checks.h"
#include "kelvane/codes.h"
#include "platform/safepath.h"

namespace kv::gui {

SaveJob::SaveJob(EngineApi& engine, QObject* parent) : QObject(parent), engine_(engine) {}

SaveJob::~SaveJob() {
    cancel();
    join();
}

void SaveJob::join() {
    if (worker_.joinable()) worker_.join();
}

void SaveJob::wait() { join(); }

void SaveJob::cancel() { cancel_ = true; }

bool SaveJob::start(SaveSource source, std::vector<SaveTask> tasks) {
    if (running_) return false;
    join();  // the last job's worker has sent its end already
    cancel_ = false;
    running_ = true;
    worker_ = std::thread([this, source = std::move(source), tasks = std::move(tasks)]() mutable {
        run(std::move(source), std::move(tasks));
    });
    return true;
}

int SaveJob::saveOne(EngineApi& engine, const SaveSource& source, const SaveTask& task, std::string* written) {
    const ResultSet& results = *source.results;
    switch (results.kind()) {
        case ResultKind::Deleted: {
            const FindFileStruct& file = results.deleted(task.item);
            const int rc = engine.saveDeletedFile(file, source.fsType, task.target, task.whenTaken, written);
            // NTFS keeps no FAT attributes.
            if (rc == kOk && source.fsType != kFsNtfs && written) applySavedAttributes(*written, file.iAttr);
            return rc;
        }
        case ResultKind::Quick:
            return engine.saveQuickEntry(results.quick(task.item), source.fsType, source.driveLetter, task.target,
                                         task.whenTaken, written);
        case ResultKind::Deep:
            if (source.physicalDisk)
                return engine.savePhysicalCarvedFile(results.carved(task.item), source.diskNumber, task.target,
                                                     task.whenTaken, written);
            return engine.saveCarvedFile(results.carved(task.item), source.driveLetter, task.target, task.whenTaken,
                                         written);
    }
    return kInvalidParameter;
}

void SaveJob::run(SaveSource source, std::vector<SaveTask> tasks) {
    int saved = 0;
    int failed = 0;
    int reason = kOk;
    // The items of one save mostly share their folders: each is walked once for the batch.
    const platform::FolderWalkCache walks;
    for (size_t position = 0; position < tasks.size(); ++position) {
        if (cancel_) {
            reason = kCancelled;
            break;
        }
        std::string written = tasks[position].target;
        int rc = saveOne(engine_, source, tasks[position], &written);
        if (cancel_) {
            // The user stopped the save while this item was copied: it does not count, and a copy the
            // user did not wait for is not left behind.
            std::error_code ec;
            if (rc == kOk) std::filesystem::remove(written, ec);
            rc = kCancelled;
            reason = kCancelled;
        } else if (rc == kOk) {
            ++saved;
        } else {
            ++failed;
        }
        emit itemDone(static_cast<int>(position), rc, QString::fromStdString(written));
        if (reason == kCancelled) break;
        if (rc == kDeviceGone || rc == kDeviceRemoved) {
            reason = rc;
            break;
        }
    }
    running_ = false;
    emit finished(reason, saved, failed);
}

}  // namespace kv::gui
