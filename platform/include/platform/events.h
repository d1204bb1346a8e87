// Named events with Windows lifetime: process-local, reference-counted; the object dies with its last
// handle, and opening a name that has no live object fails.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "kelvane/export.h"

namespace kv::platform {

class KV_API Event {
public:
    // A handle: shared ownership of the object. Closing a handle is dropping it.
    using Handle = std::shared_ptr<Event>;

    // Creates the named event, or opens the live one of that name (then manualReset and initialState
    // are ignored, as CreateEvent does). An empty name makes an unnamed event.
    static Handle create(const std::string& name, bool manualReset, bool initialState);
    // Opens the live event of that name; null when none exists.
    static Handle open(const std::string& name);

    void set();
    void reset();
    // Waits up to timeout; true when signalled (an auto-reset event is then reset). 0 tests.
    bool wait(std::chrono::milliseconds timeout);
    bool isSet() const { return signalled_.load(std::memory_order_acquire); }

    explicit Event(bool manualReset, bool initialState);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

private:
    const bool manualReset_;
    std::atomic<bool> signalled_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string name_;
};

}  // namespace kv::platform
