// Helpers of the engine tests: the program folder of fake libraries, a window that records what the engine
// sends, and a handle on the fake plug-in the engine loaded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/window_registry.h"

namespace kv::test {

// The bound of every wait for an event (a message, a worker's end): never reached unless the event never comes.
inline constexpr std::chrono::milliseconds kEventWait = std::chrono::minutes(2);

inline std::string fakeFolder(const std::string& name) { return std::string(KV_FAKE_PROGRAMS) + "/" + name; }

// Points the program folder at one of the fake folders (or at an absolute path) for the life of the object.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& name) {
        const char* old = std::getenv("KELVANE_PROGRAM_DIR");
        if (old) previous_ = old;
        hadPrevious_ = old != nullptr;
        const std::string path = !name.empty() && name[0] == '/' ? name : fakeFolder(name);
        ::setenv("KELVANE_PROGRAM_DIR", path.c_str(), 1);
    }
    ~ProgramFolder() {
        if (hadPrevious_) ::setenv("KELVANE_PROGRAM_DIR", previous_.c_str(), 1);
        else ::unsetenv("KELVANE_PROGRAM_DIR");
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// A private temporary folder, removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Message {
    unsigned message = 0;
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
    bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << "{0x" << std::hex << m.message << std::dec << ", " << m.wParam << ", " << m.lParam << "}";
}

// A window on the test's thread; the engine's workers reach it through pumpMessages.
class RecordingWindow {
public:
    RecordingWindow() {
        handle_ = platform::registerWindow([this](unsigned message, platform::WParam w, platform::LParam l) {
            messages_.push_back({message, w, l});
            if (onMessage) onMessage(messages_.back());
            return answer ? answer(messages_.back()) : platform::LResult{0};
        });
    }
    ~RecordingWindow() { platform::unregisterWindow(handle_); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    platform::Hwnd handle() const { return handle_; }
    const std::vector<Message>& messages() const { return messages_; }
    size_t count(unsigned message) const {
        size_t n = 0;
        for (const auto& m : messages_) n += m.message == message;
        return n;
    }

    // Runs the queued sends until pred holds. The limit only ends a wait that would never end: a loaded machine
    // (sanitizers, parallel tests) may take seconds for what takes milliseconds alone.
    bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kEventWait) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            platform::pumpMessages(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Runs inside the handler, while the sender waits: pointers in the message are valid here.
    std::function<void(const Message&)> onMessage;
    std::function<platform::LResult(const Message&)> answer;

private:
    platform::Hwnd handle_ = 0;
    std::vector<Message> messages_;
};

// The fake plug-in module of a folder: the same instance the engine loads by name.
class FakePlugIn {
public:
    FakePlugIn(const std::string& folder, const std::string& name)
        : library_(platform::Library::loadPath(fakeFolder(folder) + "/" + name + ".so")) {
        if (!library_) return;
        configure_ = library_->get<void (*)(int)>("FakeConfigure");
        log_ = library_->get<const char* (*)()>("FakeLog");
        auto reset = library_->get<void (*)()>("FakeReset");
        if (reset) reset();
    }
    bool loaded() const { return library_ && configure_ && log_; }
    void configure(int scanMode) { configure_(scanMode); }
    std::string log() const { return log_(); }

private:
    std::unique_ptr<platform::Library> library_;
    void (*configure_)(int) = nullptr;
    const char* (*log_)() = nullptr;
};

// The record a message carries by address, in its lParam or its wParam.
template <typename T>
const T* record(platform::LParam lParam) { return reinterpret_cast<const T*>(static_cast<uintptr_t>(lParam)); }
template <typename T>
const T* record(platform::WParam wParam) { return reinterpret_cast<const T*>(wParam); }

}  // namespace kv::test
