// The window registry and synchronous message sending between threads.
#include "platform/window_registry.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kv::platform {
namespace {

struct ThreadQueue;

// One send waiting for the window's thread. `done` is guarded by the sender's queue mutex, so the
// sender (which sleeps on its own queue) never misses the wake-up.
struct PendingCall {
    Hwnd window = 0;
    unsigned message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    LResult result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

// Calls queued for the windows of one thread. A thread blocked in sendMessage also runs the calls
// queued for it, so two threads sending to each other's windows do not deadlock.
struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<PendingCall>> calls;
    bool closed = false;  // its thread has ended: nothing queued here would ever run
};

struct WindowRecord {
    MessageHandler handler;
    Dispatcher dispatcher;
    std::thread::id owner;
    std::shared_ptr<ThreadQueue> queue;  // the owner's
    WindowDisplay display = WindowDisplay::OnScreen;
    bool alive = true;                   // guarded by queue->mutex
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<Hwnd, std::shared_ptr<WindowRecord>> windows;
    Hwnd next = 0x10000;  // handles are never 0 and never small integers a caller might confuse
};

Registry& registry() {
    static auto* instance = new Registry;  // windows may be unregistered from static destructors
    return *instance;
}

void complete(PendingCall& call, LResult result);

// The calling thread's queue. When the thread ends, its queue closes and whoever still waits on one of
// its windows is released with 0, as if the window had been destroyed.
struct QueueOwner {
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    ~QueueOwner() {
        std::deque<std::shared_ptr<PendingCall>> left;
        {
            std::lock_guard lock(queue->mutex);
            queue->closed = true;
            left.swap(queue->calls);
        }
        for (const auto& call : left) complete(*call, 0);
    }
};

const std::shared_ptr<ThreadQueue>& ownQueue() {
    thread_local QueueOwner owner;
    return owner.queue;
}

std::shared_ptr<WindowRecord> findWindow(Hwnd window) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.windows.find(window);
    return it == r.windows.end() ? nullptr : it->second;
}

void complete(PendingCall& call, LResult result) {
    {
        std::lock_guard lock(call.sender->mutex);
        call.result = result;
        call.done = true;
    }
    call.sender->wake.notify_all();
}

// Runs one queued call on the calling (owning) thread.
void runCall(PendingCall& call) {
    LResult result = 0;
    if (const std::shared_ptr<WindowRecord> record = findWindow(call.window))
        if (record->owner == std::this_thread::get_id()) result = record->handler(call.message, call.wParam, call.lParam);
    complete(call, result);
}

}  // namespace

Hwnd registerWindow(MessageHandler handler, Dispatcher dispatcher, WindowDisplay display) {
    auto record = std::make_shared<WindowRecord>();
    record->display = display;
    record->handler = std::move(handler);
    record->dispatcher = std::move(dispatcher);
    record->owner = std::this_thread::get_id();
    record->queue = ownQueue();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const Hwnd window = r.next++;
    r.windows.emplace(window, std::move(record));
    return window;
}

void unregisterWindow(Hwnd window) {
    std::shared_ptr<WindowRecord> record;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.windows.find(window);
        if (it == r.windows.end()) return;
        record = std::move(it->second);
        r.windows.erase(it);
    }
    std::vector<std::shared_ptr<PendingCall>> released;
    {
        std::lock_guard lock(record->queue->mutex);
        record->alive = false;
        auto& calls = record->queue->calls;
        for (auto it = calls.begin(); it != calls.end();) {
            if ((*it)->window == window) {
                released.push_back(std::move(*it));
                it = calls.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& call : released) complete(*call, 0);
}

bool isWindow(Hwnd window) { return findWindow(window) != nullptr; }

bool isHeadless(Hwnd window) {
    const std::shared_ptr<WindowRecord> record = findWindow(window);
    return record && record->display == WindowDisplay::Headless;
}

LResult sendMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam) {
    const std::shared_ptr<WindowRecord> record = findWindow(window);
    if (!record) return 0;
    if (record->owner == std::this_thread::get_id()) return record->handler(message, wParam, lParam);

    if (record->dispatcher) {
        LResult result = 0;
        record->dispatcher([&] {
            if (isWindow(window)) result = record->handler(message, wParam, lParam);
        });
        return result;
    }

    auto call = std::make_shared<PendingCall>();
    call->window = window;
    call->message = message;
    call->wParam = wParam;
    call->lParam = lParam;
    call->sender = ownQueue();
    {
        std::lock_guard lock(record->queue->mutex);
        if (!record->alive || record->queue->closed) return 0;
        record->queue->calls.push_back(call);
    }
    record->queue->wake.notify_all();

    ThreadQueue& mine = *call->sender;
    std::unique_lock lock(mine.mutex);
    while (!call->done) {
        if (!mine.calls.empty()) {
            const std::shared_ptr<PendingCall> incoming = std::move(mine.calls.front());
            mine.calls.pop_front();
            lock.unlock();
            runCall(*incoming);
            lock.lock();
            continue;
        }
        mine.wake.wait(lock);
    }
    return call->result;
}

int pumpMessages(std::chrono::milliseconds wait) {
    ThreadQueue& mine = *ownQueue();
    std::unique_lock lock(mine.mutex);
    if (mine.calls.empty() && wait > std::chrono::milliseconds::zero())
        mine.wake.wait_for(lock, wait, [&] { return !mine.calls.empty(); });
    int ran = 0;
    while (!mine.calls.empty()) {
        const std::shared_ptr<PendingCall> call = std::move(mine.calls.front());
        mine.calls.pop_front();
        lock.unlock();
        runCall(*call);
        ++ran;
        lock.lock();
    }
    return ran;
}

}  // namespace kv::platform
