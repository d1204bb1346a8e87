// The scan side of the engine's messages: the gate that coalesces a scan's progress messages and the scan
// session that owns it together with the plug-in binding the report callbacks call back into.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "kelvane/records.h"
#include "plugins.h"
#include "platform/window_registry.h"

namespace kv::engine {

// Plug-ins report a step per block, cluster or record: far more than a window can show, and every send waits
// until the window has handled it. Within a scan the progress messages (steps, the running file count, the
// folder being scanned, the name of the file just carved) therefore pass through this gate. Each kind has one
// slot: a message that arrives less than the interval after the last batch waits there and is replaced by a
// later one of its kind; when the interval has passed, everything waiting goes out in the order it came.
// Every other message (a status, a range, a found file, the results) first sends what waits, and so does the
// end of the scan, so the window always sees the last step and count before the results and the done message.
// Each step carries the position it reaches, so dropping the steps in between leaves the bar where it would be.
class ProgressGate {
public:
    enum Kind : size_t { kStep, kCount, kFolder, kCarvedName, kKindCount };
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit ProgressGate(std::chrono::milliseconds interval, Now now = Clock::now);
    ProgressGate(const ProgressGate&) = delete;
    ProgressGate& operator=(const ProgressGate&) = delete;

    // A progress message of one kind; the gate sends it now or keeps it (replacing an older one of its kind).
    void post(Kind kind, unsigned message, platform::WParam wParam, platform::LParam lParam);
    // The folder being scanned as WM_SCAN_PROGRESS (record, 3): the text in csFileName (quick scans) or in
    // csFilePath (deleted-file scans). The gate owns the record until the message has gone.
    void postFolder(const std::string& folder, bool inFileName);
    // Sends what waits; done before any other message of the scan.
    void flush();

    // The steps of a deleted-file scan come as plain "one more" reports; the gate numbers them so that each
    // step message names the position it reaches.
    uint64_t nextStepNumber() { return ++stepNumber_; }

    size_t sent() const { return sent_; }

private:
    struct Pending {
        bool waiting = false;
        uint64_t order = 0;
        unsigned message = 0;
        platform::WParam wParam = 0;
        platform::LParam lParam = 0;
    };
    void sendNow(unsigned message, platform::WParam wParam, platform::LParam lParam);

    std::chrono::milliseconds interval_;
    Now now_;
    Clock::time_point lastBatch_{};
    bool sentBefore_ = false;
    std::array<Pending, kKindCount> pending_{};
    uint64_t order_ = 0;
    uint64_t stepNumber_ = 0;
    size_t sent_ = 0;
    FindFileStruct folder_;  // the record a waiting folder message points to
};

// The interval of the gates of scans started from now on (default 50 ms: at most about twenty batches a
// second). 0 lets every message through at once.
void setProgressInterval(std::chrono::milliseconds interval);
std::chrono::milliseconds progressInterval();

// One scan on the calling thread: the report callbacks that run on this thread while the session lives send
// through its gate and call back into its plug-in. A session ends by sending what its gate still holds.
// Without a session (a callback called on a thread that runs no scan) messages go out one by one.
class ScanSession {
public:
    ScanSession();
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // The session of the calling thread, or null.
    static ScanSession* current();

    // The plug-in this scan drives; also handed to the running job, so that the pause exports reach it.
    void bind(PlugInHandle plugIn);
    const PlugInHandle& plugIn() const { return plugIn_; }

    ProgressGate& gate() { return gate_; }

private:
    ProgressGate gate_;
    PlugInHandle plugIn_;
    ScanSession* previous_ = nullptr;
};

// What the callbacks use: through the calling thread's session when there is one, else straight to the
// window of the job running on this thread (or the report window).
void postProgress(ProgressGate::Kind kind, unsigned message, platform::WParam wParam, platform::LParam lParam);
void postFolder(const std::string& folder, bool inFileName);
// Sends what the session's gate holds; called before every message that is not progress.
void flushProgress();
// The position of one more deleted-file step: the session's running number (the thread's without one).
uint64_t nextStepNumber();

}  // namespace kv::engine
