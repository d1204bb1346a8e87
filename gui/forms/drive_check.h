// One question to the drive rule at a time, asked on a thread of its own. The rule walks /proc, sysfs and the
// mount table and may take seconds (or not come back while a FUSE driver it reaches has stopped): the window
// keeps answering meanwhile and acts on the answer once it has come. Qt-free: the window hands in how an
// answer reaches its own thread, as for the drive reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kv::gui {

class DriveCheck {
public:
    // Runs a call on the window's thread once the window's loop comes to it (never inside `post` itself).
    using Post = std::function<void(std::function<void()>)>;

    explicit DriveCheck(Post post);
    // A check still running is left to end on its own; its answer is dropped, none is waited for, except
    // work started by startAwaited, whose end is waited for.
    ~DriveCheck();
    DriveCheck(const DriveCheck&) = delete;
    DriveCheck& operator=(const DriveCheck&) = delete;

    // Runs `work` on a thread of its own and then, on the window's thread, `done` with what it answered.
    // While a check runs nothing is started and the answer is false: a second click asks nothing twice.
    // `work` must hold copies of all it reads; `done` runs only while this checker lives and the check was
    // not abandoned.
    template <typename Work, typename Done>
    bool start(Work work, Done done) {
        return startErased([work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
            auto answer = work();
            return [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); };
        });
    }
    // The same for work that must not outlive the checker: it writes onto a drive, which is never left
    // half-done behind a window that is gone, and it may use what the checker's owner keeps. Whatever it
    // waits for must let it go when the checker ends (see ~DriveCheck).
    template <typename Work, typename Done>
    bool startAwaited(Work work, Done done) {
        return startErased(
            [work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
                auto answer = work();
                return [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); };
            },
            true);
    }
    bool running() const { return running_; }
    // The running check is no longer wanted (its page was left, the window closed): its answer is dropped
    // and a new check may start at once.
    void abandon();
    // How many checks were started so far.
    uint64_t started() const { return started_; }

private:
    struct Shared;
    bool startErased(std::function<std::function<void()>()> work, bool awaited = false);
    void deliver(uint64_t id, std::function<void()> done);

    Post post_;
    std::shared_ptr<Shared> shared_;
    bool running_ = false;
    uint64_t current_ = 0;  // the running check's number; 0: none
    uint64_t started_ = 0;
};

}  // namespace kv::gui
