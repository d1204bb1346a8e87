// Runs kvdcraw as a child process with an argument list, a time limit and a memory limit.
#include "picconv/rawdecoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::raw {

int previewCodeForExit(int exitStatus) {
    switch (exitStatus) {
    case kExitJpeg: return 1111;
    case kExitPsd: return 2222;
    case kExitPgm: return 3333;
    case kExitPpm: return 4444;
    case kExitPam: return 5555;
    case kExitOther: return 6666;
    case kExitWriteFailed: return kDecoderWriteFailed;
    default: return kDecoderInvalidData;
    }
}

std::string thumbnailPath(std::string_view copyPath, std::string_view kind) {
    const size_t slash = copyPath.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = copyPath.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart) {
        dot = copyPath.size();
    }
    std::string out(copyPath.substr(0, dot));
    out += ".thumb.";
    out += kind;
    return out;
}

namespace {

// The child's environment: ours, with the memory limit that kvdcraw applies to itself before it opens
// the file (posix_spawn runs no code of ours in the child, so the limit travels this way).
std::vector<std::string> childEnvironment(uint64_t memoryLimitBytes) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("KVDCRAW_MEMORY_LIMIT=")) {
            continue;
        }
        env.emplace_back(*e);
    }
    env.push_back("KVDCRAW_MEMORY_LIMIT=" + std::to_string(memoryLimitBytes));
    return env;
}

// Waits for pid within timeLimitMs; kills it when the time is up. Returns the wait status, or -1 when it
// had to be killed.
int waitWithin(pid_t pid, unsigned timeLimitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return -2;   // not our child any more (reaped elsewhere)
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace

int runRawDecoder(const std::string& decoderPath, const std::string& copyPath, const DecoderLimits& limits) {
    if (access(decoderPath.c_str(), X_OK) != 0) {
        return kDecoderMissing;
    }
    std::string arg0 = "kvdcraw";
    std::string arg1 = "-2";
    std::string arg2 = copyPath;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    std::vector<std::string> env = childEnvironment(limits.memoryLimitBytes);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    // The decoder's chatter goes nowhere unless debug output is on; it reads nothing from us.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (getenv("KELVANE_DEBUG") == nullptr) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, decoderPath.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return kDecoderMissing;
    }
    const int status = waitWithin(pid, limits.timeLimitMs);
    if (status == -1) {
        return kDecoderTimeout;
    }
    if (status < 0 || !WIFEXITED(status)) {
        return kDecoderInvalidData;   // crashed, or killed for memory
    }
    const int code = previewCodeForExit(WEXITSTATUS(status));
    // A code names a file: trust it only when that file is there.
    const char* kind = code == 1111 ? "jpg" : code == 3333 ? "pgm" : code == 4444 ? "ppm" : nullptr;
    if (kind != nullptr) {
        struct stat st {};
        if (lstat(thumbnailPath(copyPath, kind).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return kDecoderInvalidData;
        }
    }
    return code;
}

}  // namespace kv::raw
