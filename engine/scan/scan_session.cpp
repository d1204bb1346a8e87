// The progress gate of a scan and the per-thread scan session the report callbacks find it through.
#include "scan_session.h"

#include <algorithm>
#include <atomic>

#include "app.h"
#include "jobs.h"
#include "messages.h"

namespace kv::engine {

namespace {

// Sessions read this once when they are built, so changing it affects only scans started
// afterwards; it is atomic because any thread may set it.
std::atomic<int64_t> gIntervalMs{50};
// The innermost live session on this thread; each session saves the one before it and restores it
// on destruction, so sessions must end in reverse order of creation.
thread_local ScanSession* tSession = nullptr;
// Counts steps reported with no session; it is never reset, so it keeps rising across calls on
// this thread.
thread_local uint64_t tStepNumber = 0;

}  // namespace

void setProgressInterval(std::chrono::milliseconds interval) {
    // A negative interval is stored as 0, which makes every post flush at once.
    gIntervalMs.store(std::max<int64_t>(0, interval.count()), std::memory_order_release);
}

std::chrono::milliseconds progressInterval() {
    return std::chrono::milliseconds(gIntervalMs.load(std::memory_order_acquire));
}

// ---- ProgressGate ----

ProgressGate::ProgressGate(std::chrono::milliseconds interval, Now now) : interval_(interval), now_(std::move(now)) {}

void ProgressGate::sendNow(unsigned message, platform::WParam wParam, platform::LParam lParam) {
    CSalvorApp::instance().report(message, wParam, lParam);
    ++sent_;
}

void ProgressGate::post(Kind kind, unsigned message, platform::WParam wParam, platform::LParam lParam) {
    if (kind >= kKindCount) return;
    Pending& slot = pending_[kind];
    slot.waiting = true;
    // A replaced message takes a fresh order number: step (1), count (2), step again (3) flushes
    // count first, then step.
    slot.order = ++order_;
    slot.message = message;
    slot.wParam = wParam;
    slot.lParam = lParam;
    const Clock::time_point now = now_();
    // lastBatch_ moves only on a flush; with 50 ms, posts at 0, 20, 40 and 60 ms send at 0, hold
    // 20 and 40 (a later one replacing an earlier one of its kind), then send the batch at 60.
    if (!sentBefore_ || interval_.count() == 0 || now - lastBatch_ >= interval_) {
        flush();
        sentBefore_ = true;
        lastBatch_ = now;
    }
}

void ProgressGate::postFolder(const std::string& folder, bool inFileName) {
    // The record is rewritten only while no message that points to it is being handled: sends are
    // synchronous and come from this thread alone.
    folder_ = FindFileStruct{};
    (inFileName ? folder_.csFileName : folder_.csFilePath) = folder;
    post(kFolder, WM_SCAN_PROGRESS, reinterpret_cast<platform::WParam>(&folder_), kProgressFolder);
}

void ProgressGate::flush() {
    // Each pass sends the waiting slot with the lowest order number, until none is left.
    for (;;) {
        Pending* first = nullptr;
        for (Pending& slot : pending_)
            if (slot.waiting && (!first || slot.order < first->order)) first = &slot;
        if (!first) return;
        first->waiting = false;
        sendNow(first->message, first->wParam, first->lParam);
    }
}

// ---- ScanSession ----

ScanSession::ScanSession() : gate_(progressInterval()), previous_(tSession) { tSession = this; }

ScanSession::~ScanSession() {
    // Flushing before tSession is restored sends the last step and count before any message that
    // follows the scan.
    gate_.flush();
    tSession = previous_;
}

ScanSession* ScanSession::current() { return tSession; }

void ScanSession::bind(PlugInHandle plugIn) {
    plugIn_ = plugIn;
    if (Job* job = currentJob()) job->setPlugIn(std::move(plugIn));
}

// ---- What the callbacks use ----

void postProgress(ProgressGate::Kind kind, unsigned message, platform::WParam wParam, platform::LParam lParam) {
    if (ScanSession* session = ScanSession::current()) {
        session->gate().post(kind, message, wParam, lParam);
        return;
    }
    // With no session, nothing is held back: each message is sent at once.
    CSalvorApp::instance().report(message, wParam, lParam);
}

void postFolder(const std::string& folder, bool inFileName) {
    if (ScanSession* session = ScanSession::current()) {
        session->gate().postFolder(folder, inFileName);
        return;
    }
    reportFolder(folder, inFileName);
}

void flushProgress() {
    if (ScanSession* session = ScanSession::current()) session->gate().flush();
}

uint64_t nextStepNumber() {
    if (ScanSession* session = ScanSession::current()) return session->gate().nextStepNumber();
    return ++tStepNumber;
}

}  // namespace kv::engine
