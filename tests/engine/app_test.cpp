// The engine's state at process exit: a worker that does not stop within the unload wait still finds the
// application object and its result store whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app.h"
#include "jobs.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> gWorkerDone{false};

// Runs after the application's own exit handler (registered before it), so the process stays alive while
// the late worker touches the engine's state.
void waitForLateWorker() {
    for (int i = 0; i < 1000 && !gWorkerDone.load(); ++i) std::this_thread::sleep_for(10ms);
}

[[noreturn]] void exitWhileAWorkerOutlivesTheUnloadWait() {
    std::atexit(waitForLateWorker);
    // The store holds a found record when the exit begins.
    engine::CSalvorApp::instance().results().keepFound(FindFileStruct{});
    std::atomic<bool> inBody{false};
    engine::JobContext context;
    engine::startJob(std::move(context), [&inBody](const engine::JobContext&) {
        inBody = true;
        // A plug-in stuck in a slow read of a failing card: it notices the cancel only after the wait.
        std::this_thread::sleep_for(3s);
        engine::CSalvorApp::instance().results().clearFound();
        engine::CSalvorApp::instance().results().keepFound(FindFileStruct{});
        gWorkerDone = true;
        return 0;
    }, engine::JobOptions{kJobScan, false});
    while (!inBody.load()) std::this_thread::sleep_for(1ms);
    std::exit(0);
}

TEST(AppLifetimeDeathTest, WorkerOutlivingTheUnloadWaitFindsTheStoreWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAWorkerOutlivesTheUnloadWait(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kv::test
