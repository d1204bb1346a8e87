// kvbench runs for the tests: spawned with its streams in files, waited for through a pidfd, never longer
// than the caller allows.
#include "bench/kvbench_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "plugin/fat/fat_image.h"

// The parent's environment, copied into the child's after KELVANE_DRIVES is dropped from it.
extern char** environ;

namespace kv::test {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

KvbenchRun runKvbench(const std::vector<std::string>& argv, const std::string& workDir,
                      const std::vector<std::string>& env, int seconds) {
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers; these point into argv's strings, which outlive
    // the spawn.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    // 15 is the length of "KELVANE_DRIVES=", '=' included, so only that exact variable is dropped.
    // The caller's env is appended after it, so a test can still set KELVANE_DRIVES on purpose.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "KELVANE_DRIVES=", 15) != 0) envText.emplace_back(*entry);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    // envText is complete before this loop, so no later growth can move the strings these pointers
    // lead to.
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string outPath = workDir + "/kvbench.out";
    const std::string errPath = workDir + "/kvbench.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to files in workDir, emptied on each run, so no pipe the
    // parent must drain is involved.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    KvbenchRun run;
    if (spawned != 0) {
        // posix_spawnp answers its error number rather than setting errno.
        run.err = argv[0] + ": " + std::strerror(spawned);
        return run;
    }
    // Through the system call: the C library's wrapper is declared without C linkage in some versions.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd wait{pidfd, POLLIN, 0};
    int polled = 0;
    // The pidfd reads as ready once the child ends. A wait cut by a signal starts again with the
    // whole timeout, 120000 ms for the default 120 s. Without a pidfd, polled is set to 1 and the
    // waitpid below waits for as long as the child runs.
    do polled = pidfd >= 0 ? ::poll(&wait, 1, seconds * 1000) : 1;
    while (polled < 0 && errno == EINTR);
    // Timed out: the child is killed here and reaped by the waitpid below.
    if (polled == 0) ::kill(pid, SIGKILL);
    if (pidfd >= 0) ::close(pidfd);
    int status = 0;
    const bool reaped = ::waitpid(pid, &status, 0) == pid;
    run.ended = reaped && polled != 0;
    // A child ended by a signal, the SIGKILL above included, gets -1.
    run.status = run.ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contents(outPath);
    run.err = contents(errPath);
    if (!run.ended) run.err += "\n(did not end within " + std::to_string(seconds) + " s: killed)";
    return run;
}

std::optional<uint64_t> makeFolderCard(const std::string& image) {
    // kFolderCardBytes >> 10 is 49152.
    const std::optional<FatImage> card = FatImage::make(image, 32, kFolderCardBytes >> 10);
    if (!card) return {};
    const std::string root[] = {"::/SMALL1.JPG", "::/BIG1.JPG", "::/SMALL2.JPG", "::/BIG2.JPG"};
    // Sizes 10000, 70001, 10002 and 70003 bytes, each filled with 'A' + i: the second and the
    // fourth are larger than 20 KiB.
    for (size_t i = 0; i < std::size(root); ++i)
        if (!card->put(root[i], std::string((i % 2 == 0 ? 10000 : 70000) + i, static_cast<char>('A' + i)))) return {};
    if (!card->put("::/KEPT.JPG", std::string(24u << 20, '\x5A')) || !card->mkdir("::/DCIM") ||
        !card->mkdir("::/DCIM/100CANON") || !card->mkdir("::/MISC"))
        return {};
    for (const char* folder : {"::/DCIM/", "::/DCIM/100CANON/", "::/MISC/"})
        for (int i = 0; i < 3; ++i)
            if (!card->put(folder + std::string("IMG_000") + std::to_string(i) + ".JPG",
                           std::string(7000 + i, static_cast<char>('a' + i))))
                return {};
    // Deleted last, so that no file took the clusters of another.
    for (const std::string& photo : root)
        if (!card->del(photo)) return {};
    // Only IMG_0001 goes in each folder, so with the four root photos the card holds seven deleted
    // files.
    for (const char* folder : {"::/DCIM/", "::/DCIM/100CANON/", "::/MISC/"})
        if (!card->del(folder + std::string("IMG_0001.JPG"))) return {};
    // The 11-character name is DCIM padded with spaces, the form a FAT directory entry stores it
    // in.
    const std::optional<uint64_t> entry = card->findEntry(card->layout().rootCluster, "DCIM       ");
    if (!entry) return {};
    return card->clusterOffset(card->entryCluster(*entry));
}

}  // namespace kv::test
