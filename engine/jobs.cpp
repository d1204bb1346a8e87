// The job workers: start, supersede, cancel, the 10 ms rule and the one done message per job.
#include "jobs.h"

#include <system_error>
#include <thread>
#include <vector>

#include "app.h"
#include "platform/system.h"

namespace kv::engine {

namespace {

using namespace std::chrono_literals;

// How long a cancel may follow the worker's reset and still end it without a done message.
constexpr auto kEarlyCancelWindow = 10ms;

thread_local Job* tCurrentJob = nullptr;

// A worker thread with its job. Kept until joined: a worker that has sent its done message still runs its
// last steps (its job's release, its thread's own cleanup), and a program that exits meanwhile leaves
// them half done (the sanitizer's leak check saw the loader's per-thread error buffer of such a worker).
struct Worker {
    std::shared_ptr<Job> job;
    std::thread thread;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable idleCv;
    std::shared_ptr<Job> latest;
    int activeWorkers = 0;
    std::vector<Worker> workers;
};

Registry& registry() {
    // Never destroyed: a worker stuck past the stop at unload may outlive the statics (its thread is then
    // never joined, and the process ends with it).
    static Registry* instance = new Registry;
    return *instance;
}

// Joins the workers whose jobs have finished (never the calling thread's own); the others stay.
void joinFinishedWorkers() {
    Registry& reg = registry();
    std::vector<Worker> finished;
    {
        std::lock_guard lock(reg.mutex);
        std::vector<Worker> running;
        for (Worker& worker : reg.workers) {
            const bool done = worker.job->finished() && worker.thread.get_id() != std::this_thread::get_id();
            (done ? finished : running).push_back(std::move(worker));
        }
        reg.workers = std::move(running);
    }
    for (Worker& worker : finished) worker.thread.join();
}

}  // namespace

Job::Job(JobContext context, JobBody body, JobOptions options)
    : context_(std::move(context)), body_(std::move(body)), options_(options) {}

void Job::cancel() {
    cancelled_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    if (event_) event_->set();
}

void Job::supersede() {
    superseded_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    if (event_) event_->set();
}

void Job::setPlugIn(std::shared_ptr<PlugIn> plugIn) {
    std::lock_guard lock(mutex_);
    plugIn_ = std::move(plugIn);
}

std::shared_ptr<PlugIn> Job::plugIn() const {
    std::lock_guard lock(mutex_);
    return plugIn_;
}

bool Job::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void Job::waitFinished() const {
    std::unique_lock lock(mutex_);
    finishedCv_.wait(lock, [this] { return finished_; });
}

struct JobRunner {
    static int start(JobContext context, JobBody body, JobOptions options);

    static void run(const std::shared_ptr<Job>& job) {
        tCurrentJob = job.get();
        // A superseded job is told to stop at once; its worker still ends on its own, with its done
        // message, before this one touches the event or the window.
        if (job->previous_) {
            job->previous_->waitFinished();
            job->previous_.reset();
        }
        CSalvorApp& app = CSalvorApp::instance();
        if (job->options_.startsScan) app.results().clearFound();
        app.setReportWindow(job->context_.hReportWnd);

        platform::Event::Handle event = platform::Event::create(kCancelEventName, true, false);
        bool silent = false;
        int result = kOk;
        if (event) {
            event->reset();
            {
                std::lock_guard lock(job->mutex_);
                job->event_ = event;
            }
            // A cancel between the export and this point found no event to signal.
            if (job->stopRequested()) event->set();
            if (event->wait(kEarlyCancelWindow)) {
                // The user's cancel this early ends the job silently; a superseded job still reports its end.
                silent = job->cancelled() && !job->superseded();
            } else {
                result = job->body_(job->context_);
            }
            event->set();
            {
                std::lock_guard lock(job->mutex_);
                job->event_.reset();
                job->plugIn_.reset();
            }
            event.reset();
        } else {
            platform::debugOutput("salvor: the cancel event could not be created; the job does not run\n");
        }
        if (!silent)
            CSalvorApp::sendTo(job->context_.hReportWnd, WM_JOB_DONE, job->options_.doneKind,
                               job->options_.reportsResult ? result : 0);
        finish(job);
        tCurrentJob = nullptr;
    }

    static void finish(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard lock(job->mutex_);
            job->finished_ = true;
        }
        job->finishedCv_.notify_all();
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        if (reg.latest == job) reg.latest.reset();
        --reg.activeWorkers;
        reg.idleCv.notify_all();
    }
};

int startJob(JobContext context, JobBody body, JobOptions options) {
    return JobRunner::start(std::move(context), std::move(body), options);
}

int JobRunner::start(JobContext context, JobBody body, JobOptions options) {
    auto job = std::make_shared<Job>(std::move(context), std::move(body), options);
    Registry& reg = registry();
    std::shared_ptr<Job> previous;
    {
        std::lock_guard lock(reg.mutex);
        previous = std::move(reg.latest);
        reg.latest = job;
        ++reg.activeWorkers;
    }
    if (previous) {
        previous->supersede();
        job->previous_ = std::move(previous);
    }
    joinFinishedWorkers();  // the workers of earlier jobs do not pile up in a long session
    try {
        std::thread thread([job] { JobRunner::run(job); });
        std::lock_guard lock(reg.mutex);
        reg.workers.push_back({job, std::move(thread)});
    } catch (const std::system_error&) {
        // No worker: nothing runs, but the window still learns that the job ended. This runs on the
        // caller's thread, so it must not wait for the superseded worker (which may be sending to it).
        platform::debugOutput("salvor: a job's worker could not be started\n");
        job->previous_.reset();
        CSalvorApp::sendTo(job->context().hReportWnd, WM_JOB_DONE, options.doneKind, 0);
        JobRunner::finish(job);
    }
    return kOk;
}

Job* currentJob() { return tCurrentJob; }

std::shared_ptr<Job> runningJob() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.latest;
}

void cancelRunningJob() {
    if (auto job = runningJob()) job->cancel();
}

bool waitIdle(std::chrono::milliseconds timeout) {
    Registry& reg = registry();
    {
        std::unique_lock lock(reg.mutex);
        if (!reg.idleCv.wait_for(lock, timeout, [&] { return reg.activeWorkers == 0; })) return false;
    }
    // Every job has finished; its worker's last steps end here too, so nothing of it runs on.
    joinFinishedWorkers();
    return true;
}

}  // namespace kv::engine
