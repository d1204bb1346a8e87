// Engine jobs: the context a job export fills, the worker that runs it and the per-job cancel token.
//
// A job export fills a JobContext and calls startJob, which answers 0 at once. The worker:
//   1. waits until the job it superseded has ended (that job's own done message comes first);
//   2. creates the manual-reset event "__DATARECOVER__" (the plug-ins test it by name) and resets it;
//   3. waits 10 ms on it: a cancel that came in before the job ran ends the worker without a done message;
//   4. runs the body (the plug-in reports arrive on this thread);
//   5. signals the event, drops its handle and sends WM_JOB_DONE to the job's window (lParam the body's
//      result for the scans, 0 otherwise).
// Each job has its own token: a cancel reaches the job that is running when it is issued, never a job
// started afterwards. A job started while another runs supersedes it: the older one is stopped through the
// event and still sends its one done message, before the newer job sends anything.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kelvane/codes.h"
#include "platform/events.h"
#include "platform/window_registry.h"

namespace kv::engine {

struct PlugIn;

// The arguments a job export copies for its worker; members a job does not use keep their defaults.
struct JobContext {
    uint64_t uStart = 0;          // partition scan: start sector of the partition
    int32_t nExtra1 = 0;          // partition scan: passed on
    int32_t nExtra2 = 0;
    int32_t nDisk = 0;            // lost-partition search, partition scan, physical-disk carving
    platform::Hwnd hReportWnd = 0;
    std::string csText;           // deleted-file scan, lost-partition search: the caller's text
    std::string csImageFile;      // deleted-file scan: image path, empty for a drive
    char cDrive = 0;              // deleted-file scan, carving, quick scan, wipe
    int32_t nSectorSize = 0;      // physical-disk carving: bytes per sector
    uint64_t uTotalSectors = 0;   // physical-disk carving: sectors to scan
    std::string csPartitionName;  // physical-disk carving
    uint64_t uStartSector = 0;    // physical-disk carving: first sector
};

// The work of a job; its result code goes to the window with the done message where the job's options say so.
using JobBody = std::function<int(const JobContext& context)>;

struct JobOptions {
    JobKind doneKind = kJobScan;  // wParam of the done message
    bool startsScan = true;       // found-item records of the previous scan are released when it starts
    // The done message's lParam is the body's result code (else 0): a scan that could not run (no plug-in,
    // no signature database, a drive that does not open) sends no results, and the window learns why.
    bool reportsResult = false;
};

class Job {
public:
    Job(JobContext context, JobBody body, JobOptions options);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    const JobContext& context() const { return context_; }
    const JobOptions& options() const { return options_; }

    // The user's cancel (KV_CancelEvent): stops the plug-in through the event; within the first 10 ms
    // the worker ends without a done message.
    void cancel();
    // Stopped by a newer job: like a cancel, but the done message is always sent.
    void supersede();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool superseded() const { return superseded_.load(std::memory_order_acquire); }
    // True once cancelled or superseded: bodies test it between plug-in calls.
    bool stopRequested() const { return cancelled() || superseded(); }

    // The plug-in the body drives; the pause exports act on this binding and nothing else.
    void setPlugIn(std::shared_ptr<PlugIn> plugIn);
    std::shared_ptr<PlugIn> plugIn() const;

    bool finished() const;
    void waitFinished() const;

private:
    friend struct JobRunner;

    JobContext context_;
    JobBody body_;
    JobOptions options_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> superseded_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable finishedCv_;
    platform::Event::Handle event_;  // the worker's handle while it holds one
    std::shared_ptr<PlugIn> plugIn_;
    bool finished_ = false;
    std::shared_ptr<Job> previous_;  // the job this one superseded, until it has ended
};

// Starts a job and answers 0 at once.
int startJob(JobContext context, JobBody body, JobOptions options);

// The job whose worker runs on the calling thread; null on any other thread.
Job* currentJob();
// The latest job while its worker has not ended; null when idle.
std::shared_ptr<Job> runningJob();
// Cancels the running job (KV_CancelEvent); nothing when idle.
void cancelRunningJob();
// Waits until every worker has ended (its thread joined); false on timeout. Used at unload and by tests.
bool waitIdle(std::chrono::milliseconds timeout);

}  // namespace kv::engine
