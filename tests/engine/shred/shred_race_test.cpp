// Secure delete beside a program that takes and gives back the very names the rename rounds use, in the
// same folder, at the same time: on every kind of file system the shred may meet, with and without
// no-replace renames and links, none of that program's files or folders is replaced, changed or lost, and
// everything shredded is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "refusing_renames.h"
#include "scratch_volume.h"
#include "shred.h"
#include "shred_env.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The racer's bounds, so that a file system that hangs or crawls cannot hold the test.
constexpr uint64_t kMaxRacerSteps = 2'000'000;
constexpr auto kMaxRacerTime = std::chrono::seconds(60);
constexpr const char* kFolderMark = "<an empty folder>";

// Takes the names it is given in one folder and gives them back, over and over, as a busy program beside
// the shred would: each entry made exclusively (a file with a text of its own, or an empty folder), looked
// at before it is removed, and never an entry it did not make touched. Whatever of its own it finds
// replaced, changed or gone is a loss.
class NameRacer {
public:
    NameRacer(std::string folder, std::vector<std::string> names)
        : folder_(std::move(folder)), names_(std::move(names)), thread_([this] { run(); }) {}
    ~NameRacer() { stop(); }
    NameRacer(const NameRacer&) = delete;
    NameRacer& operator=(const NameRacer&) = delete;

    // Ends the racing and looks at every entry it still holds; then losses and held are final.
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    std::vector<std::string> losses;
    std::map<std::string, std::string> held;  // name -> the file's text, or kFolderMark
    uint64_t made = 0;

private:
    std::string at(const std::string& name) const { return folder_ + "/" + name; }

    // Empty when the entry is still the one it made, else what became of it.
    std::optional<std::string> changed(const std::string& name, const std::string& content) const {
        struct stat st {};
        if (::lstat(at(name).c_str(), &st) != 0)
            return std::string("gone (") + std::strerror(errno) + ")";
        if (content == kFolderMark) {
            if (!S_ISDIR(st.st_mode))
                return std::string("its folder is no folder now");
            std::error_code error;
            if (!fs::is_empty(at(name), error))
                return std::string("its empty folder holds something now");
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode))
            return std::string("its file is no file now");
        const std::string now = test::readAll(at(name));
        if (now != content)
            return "its file holds \"" + now.substr(0, 40) + "\"";
        return std::nullopt;
    }

    void run() {
        std::mt19937 random(12345);
        const auto deadline = std::chrono::steady_clock::now() + kMaxRacerTime;
        for (uint64_t step = 0; !stop_ && step < kMaxRacerSteps && std::chrono::steady_clock::now() < deadline;
             ++step) {
            const std::string& name = names_[random() % names_.size()];
            const auto mine = held.find(name);
            if (mine != held.end()) {
                if (random() % 2)
                    continue;  // kept a while longer
                if (const auto what = changed(name, mine->second)) {
                    losses.push_back(name + ": " + *what);
                } else {
                    const int removed = mine->second == kFolderMark ? ::rmdir(at(name).c_str())
                                                                    : ::unlink(at(name).c_str());
                    if (removed != 0)
                        losses.push_back(name + ": cannot be removed (" + std::strerror(errno) + ")");
                }
                held.erase(mine);
                continue;
            }
            if (random() % 3 == 0) {
                if (::mkdir(at(name).c_str(), 0700) == 0) {
                    held[name] = kFolderMark;
                    ++made;
                }
                continue;
            }
            const int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            const std::string content = "racer's own text, step " + std::to_string(step);
            const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
            ::close(fd);
            held[name] = content;
            ++made;
            if (!written)
                losses.push_back(name + ": its text could not be written");
        }
        for (const auto& [name, content] : held)
            if (const auto what = changed(name, content))
                losses.push_back(name + ": " + *what);
    }

    std::string folder_;
    std::vector<std::string> names_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once everything above is there
};

// Where the shred runs: a folder of the test machine with the system's calls or with calls refused as some
// file systems refuse them, or a volume mounted for the test.
struct Place {
    const char* name;
    std::optional<test::VolumeKind> volume;
    std::optional<shredio::RenameCalls> calls;
    int rounds;  // how many files and folders are shredded while the racer runs
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class ShredBesideARacer : public ::testing::TestWithParam<Place> {};

TEST_P(ShredBesideARacer, NoEntryOfTheRacerIsReplacedAndTheShreddedItemsAreGone) {
    const Place& place = GetParam();
    std::optional<test::ScratchVolume> volume;
    std::optional<test::ScratchEnvironment> scratch;
    std::string root;
    if (place.volume) {
        volume.emplace(*place.volume);
        if (!volume->mounted())
            GTEST_SKIP() << volume->whyNot();
        root = volume->root();
    } else {
        scratch.emplace();
        root = scratch->work();
        root.pop_back();
    }
    std::optional<shredio::ScopedRenameCalls> calls;
    if (place.calls)
        calls.emplace(*place.calls);

    // An 8.3 name (rounds 0000.000 to 9999.999), a long one, and a folder with a file in it.
    const std::string shortName = "PIC1.JPG", longName = "Report 2008.doc", folder = "Holiday tree";
    std::set<std::string> roundNames;
    for (const std::string& name : {shortName, longName, folder})
        for (int round = 0; round < 10; ++round)
            roundNames.insert(shredRoundName(name, round));

    NameRacer racer(root, std::vector<std::string>(roundNames.begin(), roundNames.end()));
    std::vector<ShredFailure> failures;
    ShredOptions options;
    options.passes = 1;
    options.failures = &failures;
    for (int run = 0; run < place.rounds; ++run) {
        const std::string secret = "shredded text " + std::to_string(run);
        std::ofstream(root + "/" + shortName, std::ios::binary) << secret;
        std::ofstream(root + "/" + longName, std::ios::binary) << secret;
        fs::create_directories(root + "/" + folder);
        std::ofstream(root + "/" + folder + "/inside.txt", std::ios::binary) << secret;
        EXPECT_EQ(SecureDeleteFile(root + "/" + shortName, options), 1) << run;
        EXPECT_EQ(SecureDeleteFile(root + "/" + longName, options), 1) << run;
        EXPECT_EQ(SecureDeleteFolder(root + "/" + folder, options), 1) << run;
    }
    racer.stop();

    for (const ShredFailure& failure : failures)
        ADD_FAILURE() << failure.path << ": " << failure.reason;
    EXPECT_GT(racer.made, 0u);
    EXPECT_TRUE(racer.losses.empty()) << racer.losses.size() << " losses, the first: " << racer.losses.front();
    // Left in the folder: the racer's entries, and nothing of the shred (no item, no round's name).
    std::set<std::string> left, expected;
    for (const auto& entry : fs::directory_iterator(root))
        left.insert(entry.path().filename().string());
    for (const auto& [name, content] : racer.held)
        expected.insert(name);
    if (volume) {
        for (const char* own : {"lost+found", ".Trash-0"})  // what a new volume may hold of its own
            left.erase(own);
        for (auto it = left.begin(); it != left.end();)
            it = it->rfind("$", 0) == 0 ? left.erase(it) : std::next(it);  // ntfs-3g's system files
    }
    EXPECT_EQ(left, expected);
}

using test::VolumeKind;

const Place kPlaces[] = {
    {"here", std::nullopt, std::nullopt, 200},
    {"here_links_but_no_no_replace_renames", std::nullopt,
     shredio::RenameCalls{test::refuseNoReplace, shredio::systemRenameCalls().link}, 200},
    {"here_neither_no_replace_renames_nor_links", std::nullopt, test::likeExfatFuse(), 200},
    {"tmpfs", VolumeKind::Tmpfs, std::nullopt, 100},
    {"ntfs3g", VolumeKind::Ntfs3g, std::nullopt, 40},
    {"fat32", VolumeKind::Fat32, std::nullopt, 40},
    {"exfat", VolumeKind::Exfat, std::nullopt, 40},
};

INSTANTIATE_TEST_SUITE_P(Places, ShredBesideARacer, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& place) { return std::string(place.param.name); });

}  // namespace
}  // namespace kv
