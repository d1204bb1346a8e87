// A drive read that waits at a gate until the test opens it: it counts the reads begun and tells when the
// last copy of the read function (the one a read's thread holds) is gone, so a test waits for the events
// it checks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "forms/drive_reader.h"

namespace kv::gui::test {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int readsBegun = 0;
    int threadsEnded = 0;                          // 1 once every copy of the read function is gone
    std::deque<std::function<void()>> posted;      // calls posted to the window's thread, for a test that runs them

    void openGate() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    template <typename Value>
    Value read(const Value& value) {
        const std::lock_guard lock(mutex);
        return value;
    }
    template <typename Predicate>
    bool waitUntil(Predicate done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(); });  // the bound only guards against a hang
    }
};

// Held by every copy of the read function: the last one ends with the last read's thread.
struct ThreadToken {
    explicit ThreadToken(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
    ~ThreadToken() {
        const std::lock_guard lock(gate->mutex);
        ++gate->threadsEnded;
        gate->changed.notify_all();
    }
    std::shared_ptr<Gate> gate;
};

// A read that waits for the gate, then answers what `reading` makes of the path.
inline DriveReader::Read gatedRead(const std::shared_ptr<Gate>& gate,
                                   std::function<DriveReading(const std::string& path, bool mayAsk)> reading) {
    auto token = std::make_shared<ThreadToken>(gate);
    return [gate, token, reading = std::move(reading)](const std::string& path, bool mayAsk) {
        {
            std::unique_lock lock(gate->mutex);
            ++gate->readsBegun;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        return reading(path, mayAsk);
    };
}

}  // namespace kv::gui::test
