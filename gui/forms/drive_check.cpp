// Asking the drive rule on a detached thread of its own, one question at a time.
#include "forms/drive_check.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv::gui {

// What a check's thread shares with the checker: the thread holds it past the checker's end, so a check
// that ends after the window closed finds `closed` and delivers nothing.
struct DriveCheck::Shared {
    std::mutex mutex;
    bool closed = false;
    unsigned awaited = 0;  // awaited works still running
    std::condition_variable awaitedEnded;
};

DriveCheck::DriveCheck(Post post) : post_(std::move(post)), shared_(std::make_shared<Shared>()) {}

DriveCheck::~DriveCheck() {
    std::unique_lock lock(shared_->mutex);
    shared_->closed = true;
    shared_->awaitedEnded.wait(lock, [this] { return shared_->awaited == 0; });
}

bool DriveCheck::startErased(std::function<std::function<void()>()> work, bool awaited) {
    if (running_) return false;
    running_ = true;
    current_ = ++started_;
    if (awaited) {
        const std::lock_guard lock(shared_->mutex);
        ++shared_->awaited;
    }
    // A check whose rule never comes back costs its thread, never the window: nothing joins it. Awaited
    // work is counted off once it has ended and nothing of it is used any more but the shared state.
    std::thread([shared = shared_, post = post_, work = std::move(work), id = current_, self = this, awaited]() mutable {
        std::function<void()> done = work();
        work = nullptr;
        const std::lock_guard lock(shared->mutex);
        if (awaited && --shared->awaited == 0) shared->awaitedEnded.notify_all();
        if (shared->closed) return;
        post([shared, self, id, done = std::move(done)]() mutable {
            {
                const std::lock_guard innerLock(shared->mutex);
                if (shared->closed) return;
            }
            self->deliver(id, std::move(done));
        });
    }).detach();
    return true;
}

void DriveCheck::abandon() {
    running_ = false;
    current_ = 0;
}

void DriveCheck::deliver(uint64_t id, std::function<void()> done) {
    if (id != current_) return;  // abandoned
    running_ = false;
    current_ = 0;
    done();
}

}  // namespace kv::gui
