// The window registry: synchronous sends on the owning thread and from workers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/window_registry.h"

namespace kv::platform {
namespace {

using namespace std::chrono_literals;

TEST(Window, SendOnTheOwningThreadCallsDirectly) {
    std::thread::id ranOn;
    // Sending from the registering thread runs the handler inline, so the result is 0x401 + 2 + 3
    // = 0x406 and the handler sees this thread's id.
    const Hwnd window = registerWindow([&](unsigned message, WParam w, LParam l) -> LResult {
        ranOn = std::this_thread::get_id();
        return static_cast<LResult>(message + w + l);
    });
    EXPECT_TRUE(isWindow(window));
    EXPECT_EQ(sendMessage(window, 0x401, 2, 3), 0x406);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    unregisterWindow(window);
    EXPECT_FALSE(isWindow(window));
}

TEST(Window, OnlyAWindowRegisteredHeadlessCountsAsDrawingNothing) {
    const auto answerNothing = [](unsigned, WParam, LParam) -> LResult { return 0; };
    const Hwnd onScreen = registerWindow(answerNothing);
    // The second argument leaves the dispatcher empty; only the third argument marks the window
    // headless.
    const Hwnd headless = registerWindow(answerNothing, {}, WindowDisplay::Headless);
    EXPECT_FALSE(isHeadless(onScreen));
    EXPECT_TRUE(isHeadless(headless));
    // Handle 0 is never a window, so it is not headless either.
    EXPECT_FALSE(isHeadless(0));
    unregisterWindow(headless);
    EXPECT_FALSE(isHeadless(headless));
    unregisterWindow(onScreen);
}

TEST(Window, UnknownHandleAnswersZero) {
    // Handle 0 and a handle never registered both answer 0 without running anything.
    EXPECT_EQ(sendMessage(0, 1, 2, 3), 0);
    EXPECT_EQ(sendMessage(0xDEAD, 1, 2, 3), 0);
    unregisterWindow(0xDEAD);  // harmless
}

TEST(Window, SendFromAWorkerBlocksUntilTheWindowThreadHandledIt) {
    std::atomic<bool> handled{false};
    std::thread::id ranOn;
    const Hwnd window = registerWindow([&](unsigned message, WParam, LParam) -> LResult {
        ranOn = std::this_thread::get_id();
        std::this_thread::sleep_for(20ms);  // the sender must still be waiting after this
        handled = true;
        return message == 0x402 ? 7 : 0;
    });
    std::atomic<bool> sawHandledOnReturn{false};
    LResult answer = 0;
    std::thread worker([&] {
        // The worker's send waits in the window's queue until the owning thread pumps it.
        answer = sendMessage(window, 0x402, 0, 0);
        sawHandledOnReturn = handled.load();
    });
    int ran = 0;
    while (ran == 0) ran = pumpMessages(1000ms);
    // Joining comes after the pump has run the send; otherwise the worker would never return.
    worker.join();
    // pumpMessages returns how many queued sends it ran, here the worker's one.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(answer, 7);
    // The handler's 20 ms sleep comes before it sets handled, so seeing true proves the sender
    // stayed blocked until the handler finished.
    EXPECT_TRUE(sawHandledOnReturn);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    unregisterWindow(window);
}

TEST(Window, UnregisterReleasesBlockedSendersWithZero) {
    const Hwnd window = registerWindow([](unsigned, WParam, LParam) -> LResult { return 5; });
    std::atomic<bool> sending{false};
    LResult answer = -1;
    std::thread worker([&] {
        sending = true;
        answer = sendMessage(window, 1, 0, 0);
    });
    while (!sending) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // let the send reach the queue (if it is there later, it sees no window)
    unregisterWindow(window);
    worker.join();
    EXPECT_EQ(answer, 0);
    // The released send is not left queued: pumping afterwards runs nothing.
    EXPECT_EQ(pumpMessages(), 0);
}

TEST(Window, SendToAWindowWhoseThreadEndedAnswersZero) {
    std::atomic<Hwnd> window{0};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        window = registerWindow([](unsigned, WParam, LParam) -> LResult { return 9; });
        while (!release) std::this_thread::sleep_for(1ms);
    });  // ends without unregistering or pumping
    while (window == 0) std::this_thread::sleep_for(1ms);
    LResult answer = -1;
    // No thread will ever pump this window, so the sender can only be released when its owning
    // thread ends.
    std::thread sender([&] { answer = sendMessage(window, 1, 0, 0); });
    std::this_thread::sleep_for(20ms);
    release = true;
    owner.join();
    sender.join();
    EXPECT_EQ(answer, 0);
    // The window outlives its thread only as a handle that answers 0; unregistering it stays
    // allowed.
    EXPECT_EQ(sendMessage(window, 1, 0, 0), 0);  // and so does every later send
    unregisterWindow(window);
}

TEST(Window, CustomDispatcherRunsTheCall) {
    int dispatched = 0;
    // A dispatcher given at registration receives each cross-thread call; this one runs it at once
    // on the worker, so no pump is needed, and 21 * 2 = 42.
    const Hwnd window = registerWindow([](unsigned message, WParam, LParam) -> LResult { return message * 2; },
                                       [&](const std::function<void()>& call) {
                                           ++dispatched;
                                           call();
                                       });
    LResult answer = 0;
    std::thread worker([&] { answer = sendMessage(window, 21, 0, 0); });
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(dispatched, 1);
    unregisterWindow(window);
}

TEST(Window, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    const Hwnd mine = registerWindow([](unsigned, WParam, LParam) -> LResult { return 1; });
    std::atomic<Hwnd> theirs{0};
    std::atomic<bool> done{false};
    LResult theirAnswer = 0;
    std::thread other([&] {
        // The other thread's window answers by sending back to ours while our send waits on it.
        theirs = registerWindow([&](unsigned, WParam, LParam) -> LResult { return 10 + sendMessage(mine, 0, 0, 0); });
        while (!done) pumpMessages(5ms);
        unregisterWindow(theirs);
    });
    while (theirs == 0) std::this_thread::sleep_for(1ms);
    theirAnswer = sendMessage(theirs, 0, 0, 0);
    // Setting done ends the other thread's pump loop only after our send has returned.
    done = true;
    other.join();
    EXPECT_EQ(theirAnswer, 11);
    unregisterWindow(mine);
}

}  // namespace
}  // namespace kv::platform
