// Named events: a process-wide table of live objects by name; an object dies with its last handle.
#include "platform/events.h"

#include <unordered_map>

namespace kv::platform {
namespace {

// The table holds weak references only, so it never keeps an event alive by itself.
struct EventTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<Event>> byName;
};

EventTable& table() {
    static auto* instance = new EventTable;  // outlives every event, also those in static objects
    return *instance;
}

// Longer than any wait the system asks for with a finite timeout; treated as "forever".
constexpr std::chrono::milliseconds kForever{0xFFFFFFFFLL};

}  // namespace

Event::Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

Event::~Event() {
    if (name_.empty()) return;
    EventTable& t = table();
    std::lock_guard lock(t.mutex);
    // A new event of the same name may already have taken the slot; leave that one alone.
    const auto it = t.byName.find(name_);
    if (it != t.byName.end() && it->second.expired()) t.byName.erase(it);
}

Event::Handle Event::create(const std::string& name, bool manualReset, bool initialState) {
    if (name.empty()) return std::make_shared<Event>(manualReset, initialState);
    EventTable& t = table();
    std::lock_guard lock(t.mutex);
    std::weak_ptr<Event>& slot = t.byName[name];
    if (Handle existing = slot.lock()) return existing;
    Handle created = std::make_shared<Event>(manualReset, initialState);
    created->name_ = name;
    slot = created;
    return created;
}

Event::Handle Event::open(const std::string& name) {
    if (name.empty()) return nullptr;
    EventTable& t = table();
    std::lock_guard lock(t.mutex);
    const auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : it->second.lock();
}

void Event::set() {
    {
        std::lock_guard lock(mutex_);
        signalled_.store(true, std::memory_order_release);
    }
    if (manualReset_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    signalled_.store(false, std::memory_order_release);
}

bool Event::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    auto signalled = [this] { return signalled_.load(std::memory_order_acquire); };
    bool woke;
    if (timeout <= std::chrono::milliseconds::zero())
        woke = signalled();
    else if (timeout >= kForever) {
        cv_.wait(lock, signalled);
        woke = true;
    } else {
        woke = cv_.wait_for(lock, timeout, signalled);
    }
    if (woke && !manualReset_) signalled_.store(false, std::memory_order_release);
    return woke;
}

}  // namespace kv::platform
