// udisks2 access against a fake udisks2 on a private bus: the test starts a dbus-daemon of its own, serves
// the Manager and Block interfaces with sd-bus from a thread, and points DBUS_SYSTEM_BUS_ADDRESS at it.
#include "platform/udisks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// What the fake service was asked, and whether the caller allowed polkit to ask the user.
struct Served {
    std::mutex mutex;
    std::vector<std::string> calls;
    bool interactive = true;
    std::string imagePath;
};

Served* gServed = nullptr;

int resolveDevice(sd_bus_message* m, void*, sd_bus_error* error) {
    // a{sv} devspec: only "path" is looked at.
    std::string path;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "devspec");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (std::string(key) == "path") {
            const char* value = nullptr;
            sd_bus_message_read(m, "v", "s", &value);
            path = value;
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    {
        std::lock_guard lock(gServed->mutex);
        gServed->calls.push_back("ResolveDevice " + path);
    }
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_open_container(reply, 'a', "o");
    if (path == "/dev/fakecard") sd_bus_message_append(reply, "o", "/org/freedesktop/UDisks2/block_devices/fakecard");
    if (path == "/dev/denied") sd_bus_message_append(reply, "o", "/org/freedesktop/UDisks2/block_devices/denied");
    sd_bus_message_close_container(reply);
    const int rc = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return rc;
}

int openDevice(sd_bus_message* m, sd_bus_error* error, bool restore) {
    const std::string object = sd_bus_message_get_path(m);
    {
        std::lock_guard lock(gServed->mutex);
        gServed->calls.push_back(std::string(restore ? "OpenForRestore " : "OpenForBackup ") + object.substr(object.rfind('/') + 1));
        gServed->interactive = sd_bus_message_get_allow_interactive_authorization(m) > 0;
    }
    if (object.ends_with("/denied"))
        return sd_bus_error_set(error, "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "Not authorized");
    const int fd = ::open(gServed->imagePath.c_str(), (restore ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    const int rc = sd_bus_reply_method_return(m, "h", fd);
    ::close(fd);
    return rc;
}

int openForBackup(sd_bus_message* m, void*, sd_bus_error* error) { return openDevice(m, error, false); }
int openForRestore(sd_bus_message* m, void*, sd_bus_error* error) { return openDevice(m, error, true); }

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ResolveDevice", "a{sv}a{sv}", "ao", resolveDevice, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kBlockVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenForBackup", "a{sv}", "h", openForBackup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenForRestore", "a{sv}", "h", openForRestore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

class FakeUdisks : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon missing";
        // A folder, and so a bus address, of its own for each test: the availability answer is kept per address.
        static int run = 0;
        dir_ = fs::temp_directory_path() / ("kv_udisks_" + std::to_string(::getpid()) + "_" + std::to_string(++run));
        fs::create_directories(dir_);
        served_.imagePath = (dir_ / "card.img").string();
        std::ofstream(served_.imagePath) << "BOOTSECTOR";
        gServed = &served_;
        address_ = "unix:path=" + (dir_ / "bus").string();
        const std::string addressArg = "--address=" + address_;
        // The daemon prints its address on descriptor 3 once it listens: the test waits for that line, not
        // for a time.
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", addressArg.c_str(),
                              "--print-address=3", nullptr};
        const int spawned = posix_spawn(&daemon_, "/usr/bin/dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        std::string printed;
        char c = 0;
        while (spawned == 0 && printed.find('\n') == std::string::npos && ::read(ready[0], &c, 1) == 1) printed += c;
        ::close(ready[0]);
        ASSERT_EQ(spawned, 0);
        ASSERT_NE(printed.find('\n'), std::string::npos) << "dbus-daemon ended before it listened";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    void TearDown() override {
        stopService();
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
        }
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (!dir_.empty()) fs::remove_all(dir_);
        gServed = nullptr;
    }
    // Serves the fake udisks2 from a thread; returns once the service owns its name on the bus.
    void startService() {
        std::promise<bool> ready;
        auto started = ready.get_future();
        service_ = std::thread([this, ready = std::move(ready)]() mutable {
            sd_bus* bus = nullptr;
            sd_bus_new(&bus);
            sd_bus_set_address(bus, address_.c_str());
            sd_bus_set_bus_client(bus, 1);
            if (sd_bus_start(bus) < 0) {
                sd_bus_unref(bus);
                ready.set_value(false);
                return;
            }
            sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", kManagerVtable, nullptr);
            sd_bus_add_fallback_vtable(bus, nullptr, "/org/freedesktop/UDisks2/block_devices", "org.freedesktop.UDisks2.Block", kBlockVtable, nullptr, nullptr);
            ready.set_value(sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) >= 0);
            while (!stop_) {
                if (sd_bus_process(bus, nullptr) > 0) continue;
                sd_bus_wait(bus, 50'000);
            }
            sd_bus_flush_close_unref(bus);
        });
        ASSERT_TRUE(started.get()) << "the fake udisks2 could not join the bus";
    }
    void stopService() {
        stop_ = true;
        if (service_.joinable()) service_.join();
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(served_.mutex);
        return served_.calls;
    }

    fs::path dir_;
    std::string address_;
    pid_t daemon_ = 0;
    Served served_;
    std::thread service_;
    std::atomic<bool> stop_{false};
};

TEST_F(FakeUdisks, ReadingGetsTheBackupDescriptorWithInteractiveAuthorisation) {
    ASSERT_NO_FATAL_FAILURE(startService());
    EXPECT_TRUE(udisksAvailable());
    int fd = -1;
    ASSERT_EQ(udisksOpen("/dev/fakecard", false, fd), 0);
    ASSERT_GE(fd, 0);
    char buffer[10] = {};
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 0), 10);
    EXPECT_EQ(std::string(buffer, 10), "BOOTSECTOR");
    EXPECT_EQ(::write(fd, "x", 1), -1);  // read-only
    ::close(fd);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ResolveDevice /dev/fakecard", "OpenForBackup fakecard"}));
    EXPECT_TRUE(served_.interactive);
}

TEST_F(FakeUdisks, OnlyAWriteGetsTheRestoreDescriptor) {
    ASSERT_NO_FATAL_FAILURE(startService());
    int fd = -1;
    ASSERT_EQ(udisksOpen("/dev/fakecard", true, fd), 0);
    EXPECT_EQ(::pwrite(fd, "b", 1, 0), 1);
    ::close(fd);
    EXPECT_EQ(calls().back(), "OpenForRestore fakecard");
}

TEST_F(FakeUdisks, UnknownDevicesAndRefusalsAnswerTheirCodes) {
    ASSERT_NO_FATAL_FAILURE(startService());
    int fd = -1;
    EXPECT_EQ(udisksOpen("/dev/unknown", false, fd), 2);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(udisksOpen("/dev/denied", false, fd), 5);
    EXPECT_EQ(fd, -1);
}

TEST_F(FakeUdisks, WithoutTheServiceNothingIsOfferedAndDevicesNeedRights) {
    EXPECT_FALSE(udisksAvailable());
    int fd = -1;
    EXPECT_EQ(udisksOpen("/dev/fakecard", false, fd), 50);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "nobus").string()).c_str(), 1);
    EXPECT_FALSE(udisksAvailable());
    EXPECT_EQ(udisksOpen("/dev/fakecard", false, fd), 50);
}

TEST(DeviceAccess, ReadableFilesOpenDirectlyAndMissingOnesAreNotReady) {
    EXPECT_EQ(probeDeviceAccess("/nonexistent/card.img"), DeviceAccess::NotReady);
    EXPECT_EQ(probeDeviceAccess("/proc/self/status"), DeviceAccess::Direct);
    EXPECT_EQ(probeDeviceAccess("/"), DeviceAccess::NotReady);  // a folder is no medium
    EXPECT_EQ(probeDeviceAccess(""), DeviceAccess::NotReady);
}

// A person without the rights to a medium: the probe says so instead of calling it not ready. Run in a child
// that gives up root, since root opens everything.
TEST(DeviceAccess, AFileTheUserMayNotReadNeedsRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    const fs::path file = fs::temp_directory_path() / ("kv_norights_" + std::to_string(::getpid()));
    std::ofstream(file) << "card";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(probeDeviceAccess(file.string()) == DeviceAccess::NeedsRights ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove(file);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A drive read on a detached thread that ends while the program exits: the exit handler registered first runs
// after every static object made later has been destroyed, and only then lets the read ask udisks2 (at another
// bus address of the same length, so the answer is looked up and the address compared and kept afresh in
// place): memory of a destroyed object read or written this way is what the sanitizer build catches.
std::atomic<bool> gLateReadMayGo{false};
std::atomic<bool> gLateReadDone{false};

void letTheLateReadEnd() {
    gLateReadMayGo = true;
    for (int i = 0; i < 1000 && !gLateReadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

[[noreturn]] void exitWhileAReadRuns() {
    std::atexit(letTheLateReadEnd);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-first-bus-address", 1);
    udisksAvailable();  // its state is made now, after the exit handler was registered
    std::thread([] {
        while (!gLateReadMayGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-later-bus-address", 1);
        udisksAvailable();
        gLateReadDone = true;
    }).detach();
    std::exit(0);
}

TEST(UdisksLifetimeDeathTest, AReadThatEndsAfterTheProgramsEndFindsNothingDestroyed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAReadRuns(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kv::platform
