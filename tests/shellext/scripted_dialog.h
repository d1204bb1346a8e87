// A dialog for the secure-delete run that answers from a script and records what it was shown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shred_dialog.h"

namespace kv::test {

// Answers come from the public fields a test sets before the run, and every call is recorded in
// public fields a test reads afterwards. The run calls waitUntilFinished, which blocks until
// finished() sets finished_ under mutex_. The other recording fields are written without that
// lock, so a test reads them only after RunSecureDelete has returned.
class ScriptedDialog : public shredmenu::ShredDialog {
public:
    struct Question {
        std::string path;
        std::string reason;
    };

    // The script.
    bool confirmAnswer = true;
    // askError takes one answer from the front for each question asked; once the queue is empty,
    // every later question gets kErrorContinue.
    std::deque<int> errorAnswers;                                   // default: Continue
    // Called by setFile after it has counted the call and passed the dialog itself, so a test can
    // call cancel() at a chosen write.
    std::function<void(ScriptedDialog&, uint64_t done, uint64_t total)> onFileProgress;  // on the worker

    // What was shown.
    bool confirmed = false, opened = false, closed = false;
    std::vector<std::string> paths;
    std::vector<int> passes;
    std::vector<Question> questions;
    // overallTotal and overallLast keep only the latest values. overallSteps counts calls whose
    // done is nonzero, so the opening report of 0 is not a step. A folder with a subfolder of two
    // files ends with total 4, steps 4 and last 4.
    uint64_t overallTotal = 0, overallSteps = 0, overallLast = 0;
    std::vector<uint64_t> fileTotals;  // one per file begun
    uint64_t fileSteps = 0;            // writes reported, all files

    // Runs the callback handed to open; before open, or with no callback, it does nothing.
    void cancel() {
        if (onCancel_)
            onCancel_();
    }

    bool confirm() override {
        confirmed = true;
        return confirmAnswer;
    }
    void open(std::function<void()> onCancel) override {
        opened = true;
        onCancel_ = std::move(onCancel);
    }
    void waitUntilFinished() override {
        std::unique_lock lock(mutex_);
        // The predicate form returns at once when finished() came before the wait began, and it
        // also absorbs spurious wakeups.
        done_.wait(lock, [this] { return finished_; });
    }
    void close() override { closed = true; }

    void showPath(const std::string& path) override { paths.push_back(path); }
    void setOverall(uint64_t done, uint64_t total) override {
        overallTotal = total;
        overallLast = done;
        if (done != 0)
            ++overallSteps;
    }
    void showPass(int pass) override { passes.push_back(pass); }
    // A call with done 0 begins a file and records its total; any other call is one write step.
    // For example, data.bin of 100,000 bytes gives one call of 0 with total 18, then 18 steps.
    void setFile(uint64_t done, uint64_t total) override {
        if (done == 0)
            fileTotals.push_back(total);
        else
            ++fileSteps;
        if (onFileProgress)
            onFileProgress(*this, done, total);
    }
    int askError(const std::string& path, const std::string& reason) override {
        // Every question is recorded, including those answered by the default.
        questions.push_back({path, reason});
        if (errorAnswers.empty())
            return shredmenu::kErrorContinue;
        const int answer = errorAnswers.front();
        errorAnswers.pop_front();
        return answer;
    }
    void finished() override {
        std::lock_guard lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }

private:
    std::function<void()> onCancel_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

}  // namespace kv::test
