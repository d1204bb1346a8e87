// Named events: Windows lifetime, manual and automatic reset, waits across threads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/events.h"

namespace kv::platform {
namespace {

using namespace std::chrono_literals;

TEST(Event, CreateOpensTheLiveObjectOfThatName) {
    Event::Handle first = Event::create("__DATARECOVER__test", true, false);
    // The second create finds the live object by its name and returns it rather than making a new
    // one.
    Event::Handle second = Event::create("__DATARECOVER__test", false, true);  // flags ignored
    EXPECT_EQ(first, second);
    // The object keeps the unsignalled state from the first create; the second call's initial true
    // is not applied to it.
    EXPECT_FALSE(second->isSet());
    Event::Handle opened = Event::open("__DATARECOVER__test");
    EXPECT_EQ(opened, first);
}

TEST(Event, OpenFailsOnceTheLastHandleClosed) {
    Event::Handle event = Event::create("closing", true, true);
    Event::Handle other = Event::open("closing");
    // Dropping the creator's handle alone does not end the object, since other still refers to it.
    event.reset();
    EXPECT_TRUE(Event::open("closing"));  // one handle still open
    other.reset();
    // Once the last handle is released, the name no longer resolves and open gives an empty
    // handle.
    EXPECT_FALSE(Event::open("closing"));
    // A new object of that name starts from its own flags, not the dead one's.
    Event::Handle again = Event::create("closing", true, false);
    EXPECT_FALSE(again->isSet());
}

TEST(Event, UnnamedEventsAreNeverShared) {
    // An empty name makes a fresh object on every call, and open has nothing to find under it.
    Event::Handle a = Event::create("", true, false);
    Event::Handle b = Event::create("", true, false);
    EXPECT_NE(a, b);
    EXPECT_FALSE(Event::open(""));
}

TEST(Event, ManualResetStaysSignalled) {
    Event::Handle event = Event::create("", true, false);
    // A zero timeout only polls: wait returns at once, false while unsignalled.
    EXPECT_FALSE(event->wait(0ms));
    event->set();
    EXPECT_TRUE(event->wait(0ms));
    // A manual-reset event is not consumed by a successful wait; only reset clears it.
    EXPECT_TRUE(event->wait(0ms));
    event->reset();
    EXPECT_FALSE(event->wait(0ms));
}

TEST(Event, AutoResetWakesOneWaiter) {
    Event::Handle event = Event::create("", false, true);
    // Created set with automatic reset, so the first wait succeeds and clears it, and the second
    // poll fails.
    EXPECT_TRUE(event->wait(0ms));
    EXPECT_FALSE(event->wait(0ms));
}

TEST(Event, WaitWakesWhenAnotherThreadSets) {
    Event::Handle event = Event::create("", false, false);
    std::thread setter([event] {
        // The delay lets the main thread enter its wait before set is called.
        std::this_thread::sleep_for(20ms);
        event->set();
    });
    EXPECT_TRUE(event->wait(std::chrono::milliseconds(0xFFFFFFFF)));
    setter.join();
    // The automatic reset was spent by the wait that woke, so the event reads unset afterwards.
    EXPECT_FALSE(event->isSet());
}

TEST(Event, WaitTimesOut) {
    Event::Handle event = Event::create("", true, false);
    // Nothing sets the event, so the wait ends at its 10 ms timeout and reports false.
    EXPECT_FALSE(event->wait(10ms));
}

}  // namespace
}  // namespace kv::platform
