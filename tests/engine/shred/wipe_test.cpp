// The wipe: fill files on a folder standing for a volume's root, the raw wipe of a removable image through
// the export, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <csignal>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <optional>
#include <set>
#include <sys/statvfs.h>
#include <string>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <vector>

#include "app.h"
#include "ext4_reserve.h"
#include "kelvane/codes.h"
#include "platform/platform_test_util.h"
#include "platform/mounts.h"
#include "platform/window_registry.h"
#include "platform/system.h"
#include "salvor/salvor.h"
#include "fake_system.h"
#include "scratch_volume.h"
#include "shred_env.h"
#include "wipe.h"

namespace kv::engine {
namespace {

namespace fs = std::filesystem;

struct Sent {
    unsigned message;
    platform::WParam wParam;
    platform::LParam lParam;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{" << s.message - kWmUser << ", " << s.wParam << ", " << s.lParam << "}";
}

const WipeSend kQuiet = [](unsigned, platform::WParam, platform::LParam) {};

// A volume that reports no clusters: a wipe of it empties its root and fills nothing.
bool noFreeSpace(FreeSpace& space) {
    space = {512, 0, 0, 0};
    return true;
}

// What the tools page makes of a wipe's messages: its gauge takes each range and each step (the position is
// the step + 1, kept within the range), and the wipe completed only when a step reached the range's end.
struct WipeGauge {
    uint64_t minimum = 0;
    uint64_t maximum = 100;
    uint64_t position = 0;
    bool completed = false;
    bool disconnected = false;
    WipeSend send() {
        return [this](unsigned message, platform::WParam w, platform::LParam l) {
            if (message == WM_SCAN_RANGE && w == kRangeWipe) {
                maximum = l < 0 ? 0 : static_cast<uint64_t>(l);
                minimum = maximum == 0 ? 0 : 1;
                position = std::clamp(position, minimum, maximum);
            } else if (message == WM_SCAN_PROGRESS && w == kRangeWipe) {
                position = std::clamp(static_cast<uint64_t>(std::max<platform::LParam>(l, 0)) + 1, minimum, maximum);
                completed = completed || (maximum > minimum && position >= maximum);
            } else if (message == WM_DRIVE_DISCONNECTED) {
                disconnected = true;
            }
        };
    }
};

// The mount a folder lies on, as this process's mount table has it.
std::optional<platform::MountEntry> mountOf(const std::string& folder) {
    struct statx info {};
    std::vector<platform::MountEntry> mounts;
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID) ||
        !platform::readMountTable(mounts))
        return std::nullopt;
    for (const platform::MountEntry& mount : mounts)
        if (mount.id == info.stx_mnt_id)
            return mount;
    return std::nullopt;
}

// The normal user the tests run as where root would change what it likes.
constexpr uid_t kNobody = 65534;

// The number of failed checks of the running test so far.
int failedChecks() {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// Runs `body` in a folder of its own (its path ends in '/') as this process's user and, when that is root,
// once more as a normal user (nobody) in a child process: root changes what it likes whatever the
// permissions say, so what holds for root shows nothing of a user's wipe, and the other way round. The
// child's failed checks are printed by its own GoogleTest and fail the test here.
void asRootAndAsAUser(const std::function<void(const std::string& folder)>& body) {
    const auto inOwnFolder = [&body](const std::string& base) {
        std::string folder = base + "/kv-wipeuser-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            ADD_FAILURE() << "no folder of its own in " << base;
            return;
        }
        body(folder + "/");
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    };
    inOwnFolder(fs::temp_directory_path().string());
    if (::geteuid() != 0)
        return;
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int before = failedChecks();
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(2);
        ::prctl(PR_SET_DUMPABLE, 1);  // as a user's own program is
        inOwnFolder("/tmp");          // where every user may make a folder
        std::fflush(stdout);
        ::_exit(failedChecks() == before ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the normal user's run ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "as a normal user (2: that user could not be taken)";
}

TEST(WipeTables, ClustersPerFillFileStayBelowTheFatFileLimit) {
    struct Case {
        int fsType;
        uint64_t clusterBytes;
        uint64_t clusters;
    };
    const Case cases[] = {
        {kFsFat12, 512, 4096},
        {kFsFat16, 4096, 262144},
        {kFsFat16, 32768, 131071},   // 262,144 clusters of 32 KiB would pass 4 GiB
        {kFsFat32, 4096, 524288},
        {kFsFat32, 32768, 131071},
        {kFsNtfs, 65536, 524288},    // NTFS has no such limit
        {kFsExfat, 4096, 0},
        {kFsNone, 4096, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clustersPerFillFile(c.fsType, c.clusterBytes), c.clusters) << c.fsType << ' ' << c.clusterBytes;
        if (c.fsType != kFsNtfs) {
            EXPECT_LT(c.clusters * c.clusterBytes, uint64_t(1) << 32);
        }
    }
    EXPECT_EQ(fillFileName(0), "&_TEMP.DB");
    EXPECT_EQ(fillFileName(1), "&_TEMP1.DB");
    EXPECT_EQ(fillFileName(12), "&_TEMP12.DB");
}

// A folder standing for a mounted volume's root, with made-up free-space figures: the test decides what
// the volume reports, the folder takes the real files.
class FillWipe : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = env_.work("volume");
        fs::create_directories(root_);
    }
    // The first reading is before the delete phase, one follows each root entry, the rest are the filling's.
    FreeSpaceReader reader(uint64_t total, uint64_t free0, uint64_t freedPerEntry, uint64_t free1) {
        return [=, this, readings = uint64_t(0)](FreeSpace& space) mutable {
            space.clusterBytes = 512;
            space.totalClusters = total;
            space.freeClusters = readings <= initialEntries_ ? free0 + freedPerEntry * readings : free1;
            space.allFreeClusters = space.freeClusters;
            ++readings;
            return true;
        };
    }
    int wipe(uint64_t clustersPerFile, const FreeSpaceReader& freeSpace, const WipeSend& send) {
        const platform::UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return WipeFreeSpace(root.get(), root_, clustersPerFile, freeSpace, send);
    }
    void fillRoot() {
        env_.write("volume/DCIM/100CANON/IMG_0001.JPG", std::string(3000, 'j'));
        env_.write("volume/readonly.txt", "r");
        ::chmod(env_.work("volume/readonly.txt").c_str(), 0444);
        fs::create_directories(root_ + "/locked/inner");
        env_.write("volume/locked/inner/f", "f");
        ::chmod((root_ + "/locked/inner").c_str(), 0555);
        env_.write("outside.txt", "outside");
        fs::create_symlink(env_.work("outside.txt"), root_ + "/link");
        fs::create_directory_symlink(env_.work(), root_ + "/dirlink");
        env_.write("volume/&_TEMP.DB", "left from an earlier wipe");
        initialEntries_ = std::distance(fs::directory_iterator(root_), {});
    }

    test::ScratchEnvironment env_;
    std::string root_;
    uint64_t initialEntries_ = 0;
    std::vector<Sent> sent_;
};

// The folder stands for a volume of 100 clusters that says 10 are free once its root is empty, but takes
// all it is given (as a volume that compresses zeros would): the filling goes on past the 10, in files of at
// most 4 clusters, and stops at the volume's 100 clusters, and the wipe does not say it completed.
TEST_F(FillWipe, DeletesTheRootThenFillsUntilTheVolumeIsFullInFilesOfAtMostNClusters) {
    fillRoot();
    std::vector<std::pair<std::string, uintmax_t>> filesAtEnd;
    WipeGauge gauge;
    const WipeSend gaugeSend = gauge.send();
    const WipeSend send = [&](unsigned message, platform::WParam w, platform::LParam l) {
        sent_.push_back({message, w, l});
        gaugeSend(message, w, l);
        if (message == WM_SCAN_PROGRESS && l == 178) {
            for (const auto& entry : fs::directory_iterator(root_))
                filesAtEnd.emplace_back(entry.path().filename().string(), entry.file_size());
            EXPECT_EQ(test::readAll(root_ + "/&_TEMP.DB"), std::string(4 * 512, '\0'));
        }
    };
    ASSERT_EQ(wipe(4, reader(100, 20, 1, 10), send), 1);

    EXPECT_TRUE(fs::is_empty(root_));
    EXPECT_EQ(test::readAll(env_.work("outside.txt")), "outside");  // the link went, not its target
    EXPECT_TRUE(fs::exists(env_.work()));
    ASSERT_EQ(filesAtEnd.size(), 25u);
    for (const auto& [name, size] : filesAtEnd)
        EXPECT_EQ(size, 2048u) << name;
    EXPECT_FALSE(gauge.completed);

    std::vector<Sent> expected = {{WM_SCAN_RANGE, 4, 2 * 100 - 20}};
    for (uint64_t deleted = 1; deleted <= initialEntries_; ++deleted)
        expected.push_back({WM_SCAN_PROGRESS, 4, static_cast<platform::LParam>(deleted)});
    expected.push_back({WM_SCAN_PROGRESS, 4, 80});
    // Four clusters a write; the steps stay below the range's end.
    for (platform::LParam step = 83; step < 179; step += 4)
        expected.push_back({WM_SCAN_PROGRESS, 4, step});
    expected.push_back({WM_SCAN_PROGRESS, 4, 178});
    expected.push_back({WM_SCAN_RANGE, 4, 0});
    EXPECT_EQ(sent_, expected);
}

TEST_F(FillWipe, AFillFileThatCannotBeMadeEndsTheWipeAndRemovesTheOthers) {
    // Something takes the second fill file's name as soon as the filling starts.
    const WipeSend blocking = [&](unsigned message, platform::WParam, platform::LParam) {
        if (message == WM_SCAN_PROGRESS && fs::exists(root_ + "/&_TEMP.DB") && !fs::exists(root_ + "/&_TEMP1.DB"))
            fs::create_directories(root_ + "/&_TEMP1.DB");
    };
    EXPECT_EQ(wipe(4, reader(100, 20, 0, 10), blocking), 0);
    EXPECT_FALSE(fs::exists(root_ + "/&_TEMP.DB"));
    EXPECT_EQ(WipeFreeSpace(-1, env_.work("missing"), 4, reader(100, 20, 0, 10), kQuiet), 0);
}

// A root held open and wiped again lists what came since: its listing starts at its beginning every time.
TEST_F(FillWipe, ARootHeldOpenIsEmptiedByEachWipe) {
    const platform::UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* name : {"first.jpg", "second.jpg"}) {
        env_.write(std::string("volume/") + name, "photo");
        EXPECT_EQ(WipeFreeSpace(root.get(), root_, 1, noFreeSpace, kQuiet), 1) << name;
        EXPECT_TRUE(fs::is_empty(root_)) << name;
    }
}

// The export on an image mapped as a drive: the worker sends to a window on this thread.
class WipeExport : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = platform::registerWindow([this](unsigned message, platform::WParam w, platform::LParam l) {
            if (message == WM_SCAN_RANGE || message == WM_SCAN_PROGRESS || message == WM_JOB_DONE ||
                message == WM_DRIVE_DISCONNECTED)
                sent_.push_back({message, w, l});
            return platform::LResult{0};
        });
        image_ = env_.work("card.img");
        std::ofstream(image_, std::ios::binary) << std::string(3 * (1 << 20) + 100, '\xAB');
    }
    void TearDown() override { platform::unregisterWindow(window_); }

    void runWipe(const std::string& drives) {
        env_.keep("KELVANE_DRIVES", drives);
        ASSERT_EQ(KV_WipeDrive(window_, 'W'), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // only against a hang
        while (std::chrono::steady_clock::now() < deadline &&
               (sent_.empty() || sent_.back().message != WM_JOB_DONE))
            platform::pumpMessages(std::chrono::milliseconds(50));
        ASSERT_FALSE(sent_.empty());
        ASSERT_EQ(sent_.back(), (Sent{WM_JOB_DONE, 0, 0}));
    }

    test::ScratchEnvironment env_;
    platform::Hwnd window_ = 0;
    std::string image_;
    std::vector<Sent> sent_;
};

TEST_F(WipeExport, ARemovableImageIsZeroedWhole) {
    const kv::test::ProcessIdleSystem system;  // the machine's own mounts do not decide over an image nobody uses
    runWipe("W=" + image_ + ",removable");
    EXPECT_EQ(test::readAll(image_), std::string(3 * (1 << 20) + 100, '\0'));
    const std::vector<Sent> expected = {{WM_SCAN_RANGE, 4, 4},    {WM_SCAN_PROGRESS, 4, 0}, {WM_SCAN_PROGRESS, 4, 1},
                                        {WM_SCAN_PROGRESS, 4, 2}, {WM_SCAN_PROGRESS, 4, 3}, {WM_SCAN_RANGE, 4, 4},
                                        {WM_JOB_DONE, 0, 0}};
    EXPECT_EQ(sent_, expected);
}

TEST_F(WipeExport, AFixedOrUnknownDriveIsRefused) {
    for (const std::string& drives : {"W=" + image_, "V=" + image_ + ",removable"}) {
        sent_.clear();
        runWipe(drives);
        EXPECT_EQ(sent_, (std::vector<Sent>{{WM_JOB_DONE, 0, 0}})) << drives;
        EXPECT_EQ(test::readAll(image_), std::string(3 * (1 << 20) + 100, '\xAB')) << drives;
    }
}

// A card in use is neither wiped nor formatted, however it is given: its image behind a loop device, its
// image mounted by ntfs-3g from the file, or a loop device of that image while ntfs-3g has the file.
TEST_F(WipeExport, ACardInUseIsNeitherWipedNorFormatted) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    const std::string ntfs = env_.work("ntfs.img");
    { std::ofstream(ntfs, std::ios::binary).close(); }
    fs::resize_file(ntfs, 8 << 20);
    if (std::system(("mkntfs --force --fast --quiet '" + ntfs + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "mkntfs is needed";
    const std::string point = env_.work("ntfs");
    fs::create_directories(point);
    platform::test::UndoCommands undo;
    const std::string loop = platform::test::commandOutput("losetup --find --show '" + image_ + "'");
    ASSERT_FALSE(loop.empty());
    undo.commands.push_back("losetup --detach " + loop);
    ASSERT_EQ(std::system(("timeout 30 ntfs-3g '" + ntfs + "' '" + point + "'").c_str()), 0);
    undo.commands.push_back("umount '" + point + "' || umount -l '" + point + "'");
    const std::string ntfsLoop = platform::test::commandOutput("losetup --find --show '" + ntfs + "'");
    ASSERT_FALSE(ntfsLoop.empty());
    undo.commands.push_back("losetup --detach " + ntfsLoop);

    const std::string bootBefore = test::readAll(ntfs).substr(0, 512);
    struct Row {
        const char* label;
        std::string drive;
    };
    const Row rows[] = {
        {"an image behind a loop device", image_},
        {"an image mounted by ntfs-3g", ntfs},
        {"a loop device of the image ntfs-3g mounts", ntfsLoop},
    };
    for (const Row& row : rows) {
        sent_.clear();
        runWipe("W=" + row.drive + ",removable");
        EXPECT_EQ(sent_, (std::vector<Sent>{{WM_JOB_DONE, 0, 0}})) << row.label << ": the wipe ran";
        EXPECT_EQ(platform::formatDrive('W', "FAT32", "", true), 32) << row.label << ": the format ran";
    }
    EXPECT_EQ(test::readAll(image_), std::string(3 * (1 << 20) + 100, '\xAB'));
    EXPECT_EQ(test::readAll(ntfs).substr(0, 512), bootBefore);
}

// Records each format request put to the window and answers as told.
struct FormatConfirmations {
    std::vector<platform::FormatRequest> asked;
    explicit FormatConfirmations(bool answer) {
        platform::setFormatConfirmHandler([this, answer](const platform::FormatRequest& request) {
            asked.push_back(request);
            return answer;
        });
    }
    ~FormatConfirmations() { platform::setFormatConfirmHandler({}); }
};

// A 16 MiB FAT16 card image of serial 12345678 in the scratch folder; empty when it could not be made.
std::string fatCardImage(const test::ScratchEnvironment& env) {
    const std::string image = env.work("card.img");
    {
        std::ofstream out(image, std::ios::binary);
        out.seekp((16 << 20) - 1);
        out.put('\0');
    }
    return std::system(("/usr/sbin/mkfs.fat -F 16 -i 12345678 '" + image + "' >/dev/null 2>&1").c_str()) == 0
               ? image
               : std::string();
}

// The format keeps the medium's FAT and runs quickly unless the options ask for a full format, and only
// after the window said yes to the request.
TEST(FormatExport, ARemovableImageIsFormattedAgainAndAFixedOneRefused) {
    const kv::test::ProcessIdleSystem system;  // the machine's own mounts do not decide over an image nobody uses
    test::ScratchEnvironment env;
    const std::string image = fatCardImage(env);
    ASSERT_FALSE(image.empty()) << "mkfs.fat could not make the card";
    const auto serial = [&] { return test::readAll(image).substr(39, 4); };
    ASSERT_EQ(serial(), "\x78\x56\x34\x12");

    env.keep("KELVANE_DRIVES", "W=" + image);
    EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), -3);
    EXPECT_EQ(serial(), "\x78\x56\x34\x12");
    EXPECT_EQ(KV_CallFormatDrive(0, 26, 0, 0), -3);

    env.keep("KELVANE_DRIVES", "W=" + image + ",removable");
    // No handler registered: nobody was asked, so nothing is formatted ("cancelled").
    EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), -2);
    EXPECT_EQ(serial(), "\x78\x56\x34\x12");
    {
        FormatConfirmations no(false);
        EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 1), -2);
        ASSERT_EQ(no.asked.size(), 1u);
        EXPECT_EQ(no.asked[0].driveLetter, 'W');
        EXPECT_EQ(no.asked[0].fileSystem, "FAT");
        EXPECT_EQ(no.asked[0].label, "");
        EXPECT_FALSE(no.asked[0].quick);  // the options' full-format bit
        EXPECT_EQ(serial(), "\x78\x56\x34\x12");
    }
    FormatConfirmations yes(true);
    // A format runs beside whatever the engine scanned last: it leaves the scan's type and last error alone.
    CSalvorApp::instance().setFsType(kFsNtfs);
    CSalvorApp::instance().SetLastErrorCode(1234);
    EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), 0xFFFF);
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_TRUE(yes.asked[0].quick);
    EXPECT_EQ(CSalvorApp::instance().fsType(), uint32_t{kFsNtfs});
    EXPECT_EQ(CSalvorApp::instance().GetLastErrorCode(), 1234u);
    const std::string boot = test::readAll(image).substr(0, 512);
    EXPECT_NE(boot.substr(39, 4), "\x78\x56\x34\x12");  // a new volume
    EXPECT_EQ(boot.substr(54, 3), "FAT");
    EXPECT_EQ(boot.substr(510), "\x55\xAA");
}

// The format formats the card it asked about: a card whose name is swapped for a link to another image
// while the user is asked is refused after the yes, and neither image changes, whichever file system was
// chosen.
TEST(FormatExport, ACardSwappedForALinkWhileTheUserIsAskedIsNotFormatted) {
    const kv::test::ProcessIdleSystem system;
    test::ScratchEnvironment env;
    const std::string card = fatCardImage(env);
    ASSERT_FALSE(card.empty()) << "mkfs.fat could not make the card";
    const std::string other = env.work("other.img");
    const std::string kept = env.work("card.kept");
    env.keep("KELVANE_DRIVES", "W=" + card + ",removable");
    for (const char* fileSystem : {"FAT32", "exFAT", "NTFS"}) {
        std::ofstream(other, std::ios::binary | std::ios::trunc) << std::string(32 << 20, '\x5A');
        ::chmod(other.c_str(), 0400);
        const std::string cardBefore = test::readAll(card);
        int asked = 0;
        platform::setFormatConfirmHandler([&](platform::FormatRequest& request) {
            ++asked;
            request.fileSystem = fileSystem;
            return ::rename(card.c_str(), kept.c_str()) == 0 && ::symlink(other.c_str(), card.c_str()) == 0;
        });
        EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), -1) << fileSystem;
        platform::setFormatConfirmHandler({});
        EXPECT_EQ(asked, 1) << fileSystem;
        EXPECT_TRUE(test::readAll(other) == std::string(32 << 20, '\x5A')) << fileSystem << ": the other image was formatted";
        ::unlink(card.c_str());
        ASSERT_EQ(::rename(kept.c_str(), card.c_str()), 0);
        EXPECT_TRUE(test::readAll(card) == cardBefore) << fileSystem;
    }
}

// A card given as a loop device, a second loop device over it from 1 MiB on (how a partition that the
// table no longer names is reached) and an ext4 mounted from that one: the wipe and the format refuse, the
// card keeps every byte and the mounted file system stays sound.
TEST_F(WipeExport, ACardReadByALoopDeviceOverItIsNeitherWipedNorFormatted) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    for (const char* tool : {"losetup", "mkfs.ext4", "mount", "umount", "fsfreeze", "e2fsck"})
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is needed";
    const std::string card = env_.work("sd.img");
    std::ofstream(card, std::ios::binary) << std::string(16 << 20, '\xAB');
    const std::string point = env_.work("partition");
    fs::create_directories(point);
    platform::test::UndoCommands undo;
    const std::string cardLoop = platform::test::commandOutput("losetup --find --show '" + card + "'");
    ASSERT_FALSE(cardLoop.empty());
    undo.commands.push_back("losetup --detach " + cardLoop);
    const std::string partLoop =
        platform::test::commandOutput("losetup --find --show --offset 1048576 " + cardLoop);
    ASSERT_FALSE(partLoop.empty());
    undo.commands.push_back("losetup --detach " + partLoop);
    ASSERT_EQ(std::system(("mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 " + partLoop +
                           " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("timeout 30 mount -t ext4 " + partLoop + " '" + point + "'").c_str()), 0);
    undo.commands.push_back("umount '" + point + "' 2>/dev/null || umount -l '" + point + "' 2>/dev/null");
    std::ofstream(point + "/photo.jpg", std::ios::binary) << std::string(100000, 'p');
    // Frozen, the file system has written everything and writes nothing more: only a write onto the card
    // can change its image now.
    ASSERT_EQ(std::system(("fsfreeze --freeze '" + point + "'").c_str()), 0);
    undo.commands.push_back("fsfreeze --unfreeze '" + point + "' 2>/dev/null");
    const std::string before = test::readAll(card);

    runWipe("W=" + cardLoop + ",removable");
    EXPECT_EQ(sent_, (std::vector<Sent>{{WM_JOB_DONE, 0, 0}})) << "the wipe ran";
    {
        FormatConfirmations yes(true);
        EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), -3) << "the format ran";
        EXPECT_TRUE(yes.asked.empty()) << "the user was asked about a card in use";
    }
    EXPECT_EQ(platform::formatDrive('W', "FAT32", "", true), 32) << "the format ran";
    EXPECT_TRUE(test::readAll(card) == before) << "the card's image changed";

    ASSERT_EQ(std::system(("fsfreeze --unfreeze '" + point + "'").c_str()), 0);
    EXPECT_EQ(test::readAll(point + "/photo.jpg"), std::string(100000, 'p'));
    ASSERT_EQ(std::system(("umount '" + point + "'").c_str()), 0);
    EXPECT_EQ(std::system(("e2fsck -f -n " + partLoop + " >/dev/null 2>&1").c_str()), 0) << "the file system broke";
}

TEST(RawWipeTest, AMissingDeviceIsNotOpened) {
    EXPECT_EQ(RawWipe("/nonexistent/card.img", platform::DriveObject{true, 1, 1}, [](unsigned, platform::WParam, platform::LParam) {}), 0);
}

// Files and folders without write permission in the root are removed by root and by a normal user alike (a
// user removes nothing from a read-only folder until its write permission is given back), and nothing a
// link of the volume points to changes.
TEST(WipeEntries, ReadOnlyFilesAndFoldersGoForRootAndForANormalUser) {
    asRootAndAsAUser([](const std::string& folder) {
        const std::string volume = folder + "volume";
        const std::string outside = folder + "outside.txt";
        fs::create_directories(volume + "/locked/inner");
        std::ofstream(volume + "/locked/inner/f") << "f";
        std::ofstream(volume + "/readonly.txt") << "r";
        std::ofstream(outside) << "outside";
        fs::create_symlink(outside, volume + "/link");
        for (const auto& [path, mode] : {std::pair{outside, 0400}, {volume + "/readonly.txt", 0444},
                                         {volume + "/locked/inner", 0555}, {volume + "/locked", 0555}})
            ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;

        const platform::UniqueFd root(::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(WipeFreeSpace(root.get(), volume, 1, noFreeSpace, kQuiet), 1);
        EXPECT_TRUE(fs::is_empty(volume)) << "uid " << ::geteuid();
        struct stat st {};
        ASSERT_EQ(::stat(outside.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0400u);
        EXPECT_EQ(test::readAll(outside), "outside");
    });
}

// Someone who can write to the card swaps a read-only file in its root for a link to a read-only file of
// theirs outside the card, over and over, while wipes run: the write permission the wipe gives back goes to
// the card's own file, never to what a link points to.
TEST(WipeEntries, ALinkSwappedInForAReadOnlyFileLeavesWhatItPointsToAlone) {
    constexpr int kWipes = 2000;
    constexpr int kNames = 16;
    asRootAndAsAUser([](const std::string& folder) {
        const std::string volume = folder + "volume";
        const std::string stage = folder + "stage";
        const std::string outside = folder + "outside.txt";
        fs::create_directories(volume);
        fs::create_directories(stage);
        std::ofstream(outside) << "outside";
        ASSERT_EQ(::chmod(outside.c_str(), 0400), 0);

        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            const std::string file = stage + "/file";
            const std::string link = stage + "/link";
            for (uint64_t step = 0; !stop; ++step) {
                const std::string name = volume + "/ro" + std::to_string(step % kNames);
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
                if (fd >= 0)
                    ::close(fd);
                ::rename(file.c_str(), name.c_str());
                ::symlink(outside.c_str(), link.c_str());
                ::rename(link.c_str(), name.c_str());
            }
        });
        const platform::UniqueFd root(::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        int wipes = 0;
        while (wipes < kWipes && ::stat(outside.c_str(), &st) == 0 && (st.st_mode & 07777) == 0400) {
            WipeFreeSpace(root.get(), volume, 1, noFreeSpace, kQuiet);
            ++wipes;
        }
        stop = true;
        swapper.join();
        ASSERT_EQ(::stat(outside.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0400u) << "uid " << ::geteuid() << ", after " << wipes << " wipes";
        EXPECT_EQ(test::readAll(outside), "outside");
    });
}

// Only the root of the very mount a free-space wipe was planned for is opened: a folder in its place (the
// card unmounted, its mount point showing), another mount, or a link there is not the volume planned.
TEST(WipeRoot, OnlyTheRootOfTheMountPlannedIsOpened) {
    test::ScratchEnvironment env;
    const std::string folder = env.work("card");
    fs::create_directories(folder);
    std::ofstream(folder + "/photo.jpg") << "photo";
    const std::optional<platform::MountEntry> mount = mountOf(folder);
    ASSERT_TRUE(mount) << "the scratch folder's mount cannot be found";

    EXPECT_TRUE(openVolumeRoot(mount->mountPoint, *mount).valid()) << mount->mountPoint;
    EXPECT_FALSE(openVolumeRoot(folder, *mount).valid());
    platform::MountEntry another = *mount;
    ++another.id;
    EXPECT_FALSE(openVolumeRoot(mount->mountPoint, another).valid());
    another = *mount;
    ++another.minor;
    EXPECT_FALSE(openVolumeRoot(mount->mountPoint, another).valid());
    fs::create_directory_symlink(mount->mountPoint, env.work("link"));
    EXPECT_FALSE(openVolumeRoot(env.work("link"), *mount).valid());

    // A plan of that mount whose mount point is now a plain folder: nothing in it goes, nothing is sent.
    platform::WipePlan plan;
    plan.way = platform::WipeWay::FreeSpace;
    plan.root = folder;
    plan.mount = *mount;
    bool sent = false;
    EXPECT_EQ(WipeMountedVolume(plan, [] { return kFsFat32; },
                                [&sent](unsigned, platform::WParam, platform::LParam) { sent = true; }),
              0);
    EXPECT_FALSE(sent);
    EXPECT_EQ(test::readAll(folder + "/photo.jpg"), "photo");
}

// A card mounted from its image (FAT32 by the kernel; where this kernel has no FAT, exFAT): the wipe planned
// for its mount empties it; unmounted between the plan and the wipe, or with another file system mounted in
// its place, the folder that shows there is left alone.
TEST(WipeRoot, ACardUnmountedAfterThePlanLeavesTheFolderBelowAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts need root";
    std::optional<test::ScratchVolume> fat(std::in_place, test::VolumeKind::Fat32);
    std::optional<test::ScratchVolume> exfat;
    if (!fat->mounted()) {
        const std::string whyNot = fat->whyNot();
        fat.reset();
        exfat.emplace(test::VolumeKind::Exfat);
        if (!exfat->mounted())
            GTEST_SKIP() << whyNot << "; " << exfat->whyNot();
    }
    test::ScratchVolume& card = fat ? *fat : *exfat;
    std::ofstream(card.root() + "/PHOTO.JPG") << "photo";
    const std::optional<platform::MountEntry> mount = mountOf(card.root());
    ASSERT_TRUE(mount);
    platform::WipePlan plan;
    plan.way = platform::WipeWay::FreeSpace;
    plan.root = card.root();
    plan.mount = *mount;
    const auto fat32 = [] { return kFsFat32; };

    EXPECT_EQ(WipeMountedVolume(plan, fat32, kQuiet), 1);
    EXPECT_TRUE(fs::is_empty(card.root()));

    ASSERT_TRUE(card.unmount());
    std::ofstream(card.root() + "/system.txt") << "on the system disk";
    bool sent = false;
    const WipeSend record = [&sent](unsigned, platform::WParam, platform::LParam) { sent = true; };
    EXPECT_EQ(WipeMountedVolume(plan, fat32, record), 0);
    EXPECT_EQ(test::readAll(card.root() + "/system.txt"), "on the system disk");

    test::NestedTmpfs other(card.root());
    ASSERT_TRUE(other.mounted());
    std::ofstream(card.root() + "/other.txt") << "another volume";
    EXPECT_EQ(WipeMountedVolume(plan, fat32, record), 0);
    EXPECT_EQ(test::readAll(card.root() + "/other.txt"), "another volume");
    EXPECT_FALSE(sent);
}

// Numbered lines of text, each some 600 bytes, the deleted notes of the free-space tests.
constexpr const char* kLineMark = "kvwipe-line-";

std::string noteLine(uint64_t number) {
    char head[32];
    std::snprintf(head, sizeof head, "%s%06llu ", kLineMark, static_cast<unsigned long long>(number));
    return head + std::string(580, 'n') + "\n";
}

// Writes files of numbered lines into `folder` until about `bytes` are written, flushes them to the medium,
// deletes them and flushes again; answers the number of lines.
uint64_t writeAndDeleteNotes(const std::string& folder, uint64_t bytes) {
    uint64_t lines = 0;
    std::vector<std::string> files;
    for (uint64_t written = 0; written < bytes;) {
        files.push_back(folder + "/notes" + std::to_string(files.size()) + ".txt");
        std::ofstream out(files.back(), std::ios::binary);
        for (int i = 0; i < 1000 && written < bytes; ++i) {
            const std::string line = noteLine(lines++);
            out << line;
            written += line.size();
        }
    }
    const platform::UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::syncfs(root.get());
    for (const std::string& file : files)
        fs::remove(file);
    ::syncfs(root.get());
    return lines;
}

// The numbered lines that can still be read anywhere in an image.
size_t linesIn(const std::string& image) {
    const std::string bytes = test::readAll(image);
    const std::string mark = kLineMark;
    std::set<std::string> numbers;
    for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1))
        numbers.insert(bytes.substr(at + mark.size(), 6));
    return numbers.size();
}

// An ext4 card as mkfs.ext4 makes it (5% of its blocks kept for root; `mkfsOptions` change it), mounted from a
// loop device on a folder every user may reach, which a normal user may be given.
class Ext4Card {
public:
    explicit Ext4Card(uint64_t mebibytes = 32, const std::string& mkfsOptions = "") {
        if (::geteuid() != 0) {
            whyNot_ = "loop devices and mounts need root";
            return;
        }
        for (const char* tool : {"losetup", "mkfs.ext4", "mount", "umount", "e2fsck"})
            if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
                whyNot_ = std::string(tool) + " is needed";
                return;
            }
        std::string templ = "/tmp/kv-ext4card-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr || ::chmod(templ.c_str(), 0755) != 0)
            return;
        folder_ = templ;
        image_ = folder_ + "/card.img";
        root_ = folder_ + "/card";
        fs::create_directories(root_);
        { std::ofstream(image_, std::ios::binary).close(); }
        fs::resize_file(image_, mebibytes << 20);
        if (std::system(("mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 " + mkfsOptions + " '" + image_ +
                         "' >/dev/null 2>&1").c_str()) != 0)
            return;
        loop_ = platform::test::commandOutput("losetup --find --show '" + image_ + "'");
        if (loop_.empty())
            return;
        undo_.commands.push_back("losetup --detach " + loop_);
        if (std::system(("timeout 30 mount -t ext4 " + loop_ + " '" + root_ + "'").c_str()) != 0)
            return;
        undo_.commands.push_back("umount '" + root_ + "' 2>/dev/null || umount -l '" + root_ + "' 2>/dev/null");
        mounted_ = true;
        undo_.commands.push_back("rm -rf '" + folder_ + "'");
    }
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& root() const { return root_; }
    const std::string& image() const { return image_; }
    const std::string& loop() const { return loop_; }
    // ext4's own reserve of the mounted card, as its sysfs folder shows it; set by hand.
    std::string reservedClusters() const { return test::readAll(reserveFile()); }
    bool setReservedClusters(const std::string& value) const {
        std::ofstream out(reserveFile());
        out << value;
        out.flush();
        return static_cast<bool>(out);
    }
    platform::WipePlan plan() const {
        platform::WipePlan plan;
        plan.way = platform::WipeWay::FreeSpace;
        plan.root = root_;
        if (const std::optional<platform::MountEntry> mount = mountOf(root_))
            plan.mount = *mount;
        return plan;
    }
    bool unmount() {
        mounted_ = mounted_ && std::system(("umount '" + root_ + "'").c_str()) != 0;
        return !mounted_;
    }
    bool sound() const { return std::system(("e2fsck -f -n '" + image_ + "' >/dev/null 2>&1").c_str()) == 0; }

private:
    std::string reserveFile() const {
        return "/sys/fs/ext4/" + loop_.substr(loop_.rfind('/') + 1) + "/reserved_clusters";
    }

    std::string whyNot_ = "the card could not be made";
    std::string folder_;
    std::string image_;
    std::string root_;
    std::string loop_;
    bool mounted_ = false;
    platform::test::UndoCommands undo_;
};

// Who runs a wipe in wipeInAChild, and how ext4's journal checkpoint answers it.
enum class Wiper {
    Root,
    RootOnAnOlderKernel,  // the checkpoint answers as a kernel older than it does
    RootWithoutSysAdmin,  // without CAP_SYS_ADMIN, which the checkpoint needs
    Nobody,               // a normal user
};

// How a wipe run by wipeInAChild ended.
enum class ChildWipe { Completed, NotCompleted, NotRun, Froze, Failed };

std::ostream& operator<<(std::ostream& out, ChildWipe end) {
    constexpr const char* kNames[] = {"completed", "not completed", "not run", "asked to freeze the card", "failed"};
    return out << kNames[static_cast<int>(end)];
}

// Takes a capability out of this process's sets (it has one thread: a forked child).
bool dropCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const uint32_t bit = 1u << (capability % 32);
    data[capability / 32].effective &= ~bit;
    data[capability / 32].permitted &= ~bit;
    data[capability / 32].inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A seccomp filter under which the kernel kills this process the moment it asks to freeze a volume, and,
// when `noCheckpoint`, answers ext4's checkpoint with ENOTTY as a kernel without it does.
bool forbidFreezing(bool noCheckpoint) {
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr uint32_t kCheckpoint = _IOW('f', 43, __u32);
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),  // the request's low half
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FIFREEZE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    if (noCheckpoint) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kCheckpoint, 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOTTY));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs the wipe of `plan` in a child process that the kernel kills should it ever ask to freeze a volume: a
// wipe killed between a freeze and its thaw would leave the card frozen, every writer to it hanging.
ChildWipe wipeInAChild(const platform::WipePlan& plan, Wiper wiper) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return ChildWipe::Failed;
    if (child == 0) {
        const bool taken =
            wiper == Wiper::Nobody
                ? ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                      ::setresuid(kNobody, kNobody, kNobody) == 0
                : wiper != Wiper::RootWithoutSysAdmin || dropCapability(CAP_SYS_ADMIN);
        if (!taken || !forbidFreezing(wiper == Wiper::RootOnAnOlderKernel))
            ::_exit(5);
        WipeGauge gauge;
        const int answer = WipeMountedVolume(plan, [] { return kFsFat32; }, gauge.send());
        ::_exit(answer != 1 ? 4 : gauge.completed ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return ChildWipe::Froze;
    if (!WIFEXITED(status))
        return ChildWipe::Failed;
    switch (WEXITSTATUS(status)) {
    case 0: return ChildWipe::NotCompleted;
    case 1: return ChildWipe::Completed;
    case 4: return ChildWipe::NotRun;
    default: return ChildWipe::Failed;
    }
}

// Free space in a real volume, its deleted notes filling most of it: the wipe planned for its mount overwrites
// every line and says it completed, never freezing the card. On ext4 root reaches the blocks kept for root and ext4's own reserve
// (given back afterwards); the FUSE file systems keep nothing back.
TEST(WipeFill, EveryDeletedLineOfAFullVolumeIsOverwritten) {
    struct Row {
        const char* label;
        std::function<std::unique_ptr<Ext4Card>()> ext4;
        std::optional<test::VolumeKind> kind;
    };
    const Row rows[] = {
        {"ext4 wiped by root", [] { return std::make_unique<Ext4Card>(); }, std::nullopt},
        {"exfat", {}, test::VolumeKind::Exfat},
        {"ntfs-3g", {}, test::VolumeKind::Ntfs3g},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts need root";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::unique_ptr<Ext4Card> card = row.ext4 ? row.ext4() : nullptr;
        std::optional<test::ScratchVolume> volume;
        if (row.kind)
            volume.emplace(*row.kind);
        if (card ? !card->mounted() : !volume->mounted()) {
            std::printf("[ skipped  ] %s: %s\n", row.label, (card ? card->whyNot() : volume->whyNot()).c_str());
            continue;
        }
        const std::string root = card ? card->root() : volume->root();
        const std::string image = card ? card->image() : volume->image();
        const std::string reserve = card ? card->reservedClusters() : std::string();
        struct statvfs info {};
        ASSERT_EQ(::statvfs(root.c_str(), &info), 0);
        const uint64_t lines = writeAndDeleteNotes(root, info.f_bavail * info.f_frsize / 10 * 9);
        ASSERT_EQ(linesIn(image), lines) << "the notes did not reach the image";

        platform::WipePlan plan;
        if (card) {
            plan = card->plan();
        } else {
            plan.way = platform::WipeWay::FreeSpace;
            plan.root = root;
            const std::optional<platform::MountEntry> mount = mountOf(root);
            ASSERT_TRUE(mount);
            plan.mount = *mount;
        }
        EXPECT_EQ(wipeInAChild(plan, Wiper::Root), ChildWipe::Completed);
        EXPECT_TRUE(fs::is_empty(root));
        if (card) {
            EXPECT_EQ(card->reservedClusters(), reserve) << "ext4's reserve was not given back";
            ASSERT_TRUE(card->unmount());
            EXPECT_TRUE(card->sound()) << "the file system broke";
        } else {
            ASSERT_TRUE(volume->unmount());
        }
        EXPECT_EQ(linesIn(image), 0u) << "of " << lines << " lines";
    }
}

// A normal user who owns an ext4 card's root may not write the blocks ext4 keeps for root: the wipe fills
// what it may, and its gauge stops short of the end, so the window says the wipe ended before the drive was
// overwritten whole; ext4's reserve is left as it was and the file system stays sound.
TEST(WipeFill, AWipeThatCannotReachTheSpaceKeptForRootDoesNotSayItCompleted) {
    Ext4Card card;
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    struct statvfs info {};
    ASSERT_EQ(::statvfs(card.root().c_str(), &info), 0);
    ASSERT_GT(info.f_bfree, info.f_bavail) << "mkfs.ext4 kept no blocks for root";
    const uint64_t lines = writeAndDeleteNotes(card.root(), info.f_bavail * info.f_frsize / 10 * 9);
    ASSERT_EQ(::chown(card.root().c_str(), kNobody, kNobody), 0);
    const std::string reserve = card.reservedClusters();
    EXPECT_EQ(wipeInAChild(card.plan(), Wiper::Nobody), ChildWipe::NotCompleted);
    // Only root's lost+found stays, which that user may not remove.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(card.root()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"lost+found"});
    EXPECT_EQ(card.reservedClusters(), reserve);
    ASSERT_TRUE(card.unmount());
    EXPECT_TRUE(card.sound()) << "the file system broke";
    // What it could reach it overwrote: no more lines stay than the blocks out of its reach hold.
    const uint64_t lineBytes = noteLine(0).size();
    EXPECT_LE(linesIn(card.image()), (info.f_bfree - info.f_bavail) * info.f_frsize / lineBytes + 2) << "of " << lines;
}

// A card whose own file system is mounted whole is busy, as umount says, while a process holds a file of it
// open (as a video player does), has one mapped, or works in a folder of it: the wipe is refused before
// anything is deleted. Run, it would delete the files under the process and fill the card, while the held
// file's blocks, never freed, kept its lines on the medium. A real loop device and mount: the engine asks
// the machine's own system.
TEST_F(WipeExport, ACardWhoseFilesAreInUseIsNotWiped) {
    Ext4Card card(64);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    const std::string held = card.root() + "/held.txt";
    constexpr uint64_t kHeldLines = 20000;
    {
        std::ofstream out(held, std::ios::binary);
        for (uint64_t line = 0; line < kHeldLines; ++line)
            out << noteLine(line);
    }
    const std::string mapped = card.root() + "/mapped.bin";
    std::ofstream(mapped, std::ios::binary) << std::string(1 << 16, 'm');
    fs::create_directories(card.root() + "/work");
    std::ofstream(card.root() + "/work/other.txt") << "other";
    const auto names = [&card] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(card.root()))
            found.insert(entry.path().string());
        return found;
    };
    const std::set<std::string> before = names();

    // A child that uses the card one way, says whether it could, and waits to be killed.
    struct Child {
        pid_t pid = 0;
        ~Child() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    };
    const auto start = [](Child& child, const std::function<bool()>& use) {
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        child.pid = ::fork();
        if (child.pid == 0) {
            const char done = use() ? 1 : 0;
            (void)!::write(ready[1], &done, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char done = 0;
        const bool used = child.pid > 0 && ::read(ready[0], &done, 1) == 1 && done == 1;
        ::close(ready[0]);
        return used;
    };
    struct Row {
        const char* label;
        std::function<bool()> use;
    };
    const Row rows[] = {
        {"a file held open for reading", [&held] { return ::open(held.c_str(), O_RDONLY) >= 0; }},
        {"a file mapped, its descriptor closed",
         [&mapped] {
             const int fd = ::open(mapped.c_str(), O_RDWR);
             void* map = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
             if (fd >= 0)
                 ::close(fd);
             return map != MAP_FAILED;
         }},
        {"a working folder in it", [&card] { return ::chdir((card.root() + "/work").c_str()) == 0; }},
    };
    for (const Row& row : rows) {
        Child child;
        ASSERT_TRUE(start(child, row.use)) << row.label;
        const platform::WipePlan plan = platform::planWipe(card.loop());
        EXPECT_EQ(static_cast<int>(plan.way), static_cast<int>(platform::WipeWay::InUse)) << row.label;
        EXPECT_NE(std::find(plan.users.begin(), plan.users.end(), child.pid), plan.users.end()) << row.label << ": not named";
        sent_.clear();
        runWipe("W=" + card.loop() + ",removable");
        EXPECT_EQ(sent_, (std::vector<Sent>{{WM_JOB_DONE, 0, 0}})) << row.label << ": the wipe ran";
        EXPECT_EQ(names(), before) << row.label;
    }
    ASSERT_TRUE(card.unmount());
    EXPECT_EQ(linesIn(card.image()), kHeldLines);
}

// Where ext4 will not checkpoint its journal (a kernel older than the checkpoint, a process without
// CAP_SYS_ADMIN), the fill files' own blocks may keep what they held, and only a freeze would make sure: the
// wipe does without, fills and deletes as ever and does not say it completed; the card is never frozen, its
// reserve is back and it stays sound.
TEST(WipeFill, WhereOnlyAFreezeWouldSettleTheCardTheWipeDoesNotSayItCompleted) {
    const struct {
        const char* label;
        Wiper wiper;
    } rows[] = {
        {"a kernel without ext4's checkpoint", Wiper::RootOnAnOlderKernel},
        {"no CAP_SYS_ADMIN", Wiper::RootWithoutSysAdmin},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Ext4Card card;
        if (!card.mounted())
            GTEST_SKIP() << card.whyNot();
        std::ofstream(card.root() + "/photo.jpg") << std::string(100000, 'p');
        const std::string reserve = card.reservedClusters();
        EXPECT_EQ(wipeInAChild(card.plan(), row.wiper), ChildWipe::NotCompleted);
        EXPECT_TRUE(fs::is_empty(card.root()));
        EXPECT_EQ(card.reservedClusters(), reserve);
        ASSERT_TRUE(card.unmount());
        EXPECT_TRUE(card.sound()) << "the file system broke";
    }
}

// ext4's own reserve as a superblock gives it: a superblock as mkfs.ext4 makes a 64 MiB card (1 KiB blocks,
// extents), one field changed a row.
TEST(WipeTables, Ext4sOwnReserveIsTwoPercentOfTheClustersAndAtMost4096) {
    const auto superblock = [](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes(kExt4SuperblockBytes, 0);
        const auto put32 = [&bytes](size_t offset, uint32_t value) {
            for (size_t i = 0; i < 4; ++i)
                bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        put32(0x04, 65536);          // blocks
        put32(0x18, 0);              // 1 KiB blocks
        put32(0x1C, 0);              // clusters as large as blocks
        bytes[0x38] = 0x53;          // magic
        bytes[0x39] = 0xEF;
        put32(0x60, 0x2C2);          // incompat: filetype, extents, 64bit, flex_bg
        put32(0x64, 0x46B);          // ro_compat, no bigalloc
        change(bytes);
        return bytes;
    };
    const auto set32 = [](size_t offset, uint32_t value) {
        return [=](std::vector<uint8_t>& bytes) {
            for (size_t i = 0; i < 4; ++i)
                bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        };
    };
    const struct {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> change;
        std::optional<uint64_t> reserve;
    } rows[] = {
        {"as made", [](std::vector<uint8_t>&) {}, 1310},
        {"1 GiB of 4 KiB blocks", [&](std::vector<uint8_t>& b) { set32(0x04, 262144)(b); set32(0x18, 2)(b); }, 4096},
        {"more than 4 TiB of blocks (64-bit count)", set32(0x150, 1), 4096},
        {"the count's high half without 64-bit counts", [&](std::vector<uint8_t>& b) { set32(0x150, 1)(b); set32(0x60, 0x242)(b); }, 1310},
        {"no extents, as ext2 or ext3", set32(0x60, 0x282), 0},
        {"clusters of 16 blocks", [&](std::vector<uint8_t>& b) { set32(0x64, 0x66B)(b); set32(0x1C, 4)(b); }, 81},
        {"clusters smaller than blocks", [&](std::vector<uint8_t>& b) { set32(0x64, 0x66B)(b); set32(0x18, 2)(b); }, std::nullopt},
        {"clusters of 2 GiB", [&](std::vector<uint8_t>& b) { set32(0x64, 0x66B)(b); set32(0x1C, 21)(b); }, std::nullopt},
        {"blocks of 128 KiB", set32(0x18, 7), std::nullopt},
        {"another magic", [](std::vector<uint8_t>& b) { b[0x38] = 0; }, std::nullopt},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(0x150); }, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ext4DefaultReservedClusters(superblock(row.change)), row.reserve) << row.label;
}

// A wipe killed while ext4's reserve was handed over leaves reserved_clusters at 0 and its fill files on the
// card: nothing catches SIGKILL. The next wipe puts back the reserve ext4 set itself at mount (none on a card
// without extents, where 0 is ext4's own) and removes the fill files, each by its own entry: a link planted
// under a fill file's name goes, what it points to stays.
TEST(WipeFill, TheNextWipeMendsWhatAWipeStoppedMidwayLeft) {
    const struct {
        const char* label;
        const char* mkfsOptions;
    } rows[] = {
        {"ext4", ""},
        {"ext4 without extents", "-O ^extent,^64bit"},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts need root";
    test::ScratchEnvironment env;
    env.write("outside.txt", "outside");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Ext4Card card(32, row.mkfsOptions);
        if (!card.mounted()) {
            std::printf("[ skipped  ] %s: %s\n", row.label, card.whyNot().c_str());
            continue;
        }
        const std::string atMount = card.reservedClusters();
        // What the wipe works out from the superblock is what the kernel set.
        std::vector<uint8_t> superblock(kExt4SuperblockBytes);
        std::ifstream image(card.image(), std::ios::binary);
        image.seekg(kExt4SuperblockOffsetBytes);
        image.read(reinterpret_cast<char*>(superblock.data()), static_cast<std::streamsize>(superblock.size()));
        const std::optional<uint64_t> own = ext4DefaultReservedClusters(superblock);
        ASSERT_TRUE(own);
        EXPECT_EQ(std::to_string(*own) + "\n", atMount);

        ASSERT_TRUE(card.setReservedClusters("0"));
        for (const uint64_t index : {0, 3})
            std::ofstream(card.root() + "/" + fillFileName(index)) << std::string(200000, '\0');
        fs::create_symlink(env.work("outside.txt"), card.root() + "/" + fillFileName(1));
        WipeGauge gauge;
        EXPECT_EQ(WipeMountedVolume(card.plan(), [] { return kFsFat32; }, gauge.send()), 1);
        EXPECT_TRUE(gauge.completed);
        EXPECT_EQ(card.reservedClusters(), atMount);
        EXPECT_TRUE(fs::is_empty(card.root()));
        EXPECT_EQ(test::readAll(env.work("outside.txt")), "outside");
        ASSERT_TRUE(card.unmount());
        EXPECT_TRUE(card.sound()) << "the file system broke";
    }
}

// The overwrite writes only to what the plan judged: an image whose path became a link to another file
// between the plan and the job is not written, and neither file changes; a path that still leads to the
// judged image (through a link) is that image.
TEST(RawWipeTest, WritesOnlyTheObjectThePlanJudged) {
    const kv::test::ProcessIdleSystem system;
    test::ScratchEnvironment env;
    const std::string image = env.work("card.img");
    const std::string moved = env.work("card.moved");
    const std::string other = env.work("other.img");
    const std::string content(1 << 20, '\xAB');
    std::ofstream(image, std::ios::binary) << content;
    std::ofstream(other, std::ios::binary) << content;
    const platform::WipePlan plan = platform::planWipe(image);
    ASSERT_EQ(plan.way, platform::WipeWay::Overwrite);
    ASSERT_TRUE(plan.object);

    fs::rename(image, moved);
    fs::create_symlink(other, image);
    EXPECT_EQ(RawWipe(image, *plan.object, kQuiet), 0);
    EXPECT_TRUE(test::readAll(other) == content);
    EXPECT_TRUE(test::readAll(moved) == content);

    fs::remove(image);
    fs::create_symlink(moved, image);
    EXPECT_EQ(RawWipe(image, *plan.object, kQuiet), 1);
    EXPECT_TRUE(test::readAll(moved) == std::string(1 << 20, '\0'));
    EXPECT_TRUE(test::readAll(other) == content);
}

// A drive the format must refuse is refused before anyone is asked: the window's question never comes.
TEST(FormatExport, ADriveInUseIsRefusedWithoutAQuestion) {
    kv::test::ProcessIdleSystem system;
    test::ScratchEnvironment env;
    const std::string image = fatCardImage(env);
    ASSERT_FALSE(image.empty()) << "mkfs.fat could not make the card";
    const std::string before = test::readAll(image);
    env.keep("KELVANE_DRIVES", "W=" + image + ",removable");
    // A program of the made-up system holds the card open.
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    system.holdOpen(4242, 7, image);
    system.fdInfo(4242, 7, 20, st.st_ino);

    FormatConfirmations yes(true);
    EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), -3);
    EXPECT_TRUE(yes.asked.empty()) << "the user was asked";
    EXPECT_TRUE(test::readAll(image) == before);
}

}  // namespace
}  // namespace kv::engine
