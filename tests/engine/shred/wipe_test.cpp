// The wipe: fill files on a folder standing for a volume's root, the raw wipe of a removable image through
// the export, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

#include "app.h"
#include "kelvane/codes.h"
#include "platform/platform_test_util.h"
#include "platform/window_registry.h"
#include "platform/system.h"
#include "salvor/salvor.h"
#include "fake_system.h"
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
            ++readings;
            return true;
        };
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

TEST_F(FillWipe, DeletesTheRootThenFillsWithFilesOfAtMostNClusters) {
    fillRoot();
    std::vector<std::pair<std::string, uintmax_t>> filesAtEnd;
    const WipeSend send = [&](unsigned message, platform::WParam w, platform::LParam l) {
        sent_.push_back({message, w, l});
        if (message == WM_SCAN_PROGRESS && l == 80 + 10 - 1) {
            for (const auto& entry : fs::directory_iterator(root_))
                filesAtEnd.emplace_back(entry.path().filename().string(), entry.file_size());
            std::sort(filesAtEnd.begin(), filesAtEnd.end());
            EXPECT_EQ(test::readAll(root_ + "/&_TEMP.DB"), std::string(4 * 512, '\0'));
        }
    };
    ASSERT_EQ(WipeFreeSpace(root_, 4, reader(100, 20, 1, 10), send), 1);

    EXPECT_TRUE(fs::is_empty(root_));
    EXPECT_EQ(test::readAll(env_.work("outside.txt")), "outside");  // the link went, not its target
    EXPECT_TRUE(fs::exists(env_.work()));
    const std::vector<std::pair<std::string, uintmax_t>> expectedFiles = {
        {"&_TEMP.DB", 2048}, {"&_TEMP1.DB", 2048}, {"&_TEMP2.DB", 1024}};
    EXPECT_EQ(filesAtEnd, expectedFiles);

    std::vector<Sent> expected = {{WM_SCAN_RANGE, 4, 2 * 100 - 20}};
    for (uint64_t deleted = 1; deleted <= initialEntries_; ++deleted)
        expected.push_back({WM_SCAN_PROGRESS, 4, static_cast<platform::LParam>(deleted)});
    expected.push_back({WM_SCAN_PROGRESS, 4, 80});
    for (platform::LParam step : {83, 87, 89})
        expected.push_back({WM_SCAN_PROGRESS, 4, step});
    expected.push_back({WM_SCAN_RANGE, 4, 2 * 10 - 2});
    EXPECT_EQ(sent_, expected);
}

TEST_F(FillWipe, AFreeSpaceOfWholeFilesMakesOneMoreEmptyFile) {
    const WipeSend send = [&](unsigned message, platform::WParam, platform::LParam l) {
        if (message == WM_SCAN_RANGE)
            sent_.push_back({message, 4, l});
    };
    ASSERT_EQ(WipeFreeSpace(root_, 4, reader(100, 20, 0, 8), send), 1);
    EXPECT_EQ(sent_.back(), (Sent{WM_SCAN_RANGE, 4, 2 * 8 - 2}));  // "&_TEMP2.DB" was made, empty
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(FillWipe, AFillFileThatCannotBeMadeEndsTheWipeAndRemovesTheOthers) {
    FreeSpaceReader base = reader(100, 20, 0, 10);
    const FreeSpaceReader blocking = [&](FreeSpace& space) {
        // Something takes the second fill file's name as soon as the filling starts.
        if (fs::exists(root_ + "/&_TEMP.DB"))
            fs::create_directories(root_ + "/&_TEMP1.DB");
        return base(space);
    };
    EXPECT_EQ(WipeFreeSpace(root_, 4, blocking, [](unsigned, platform::WParam, platform::LParam) {}), 0);
    EXPECT_FALSE(fs::exists(root_ + "/&_TEMP.DB"));
    EXPECT_EQ(WipeFreeSpace(env_.work("missing"), 4, base, [](unsigned, platform::WParam, platform::LParam) {}), 0);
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

// The format keeps the medium's FAT and runs quickly unless the options ask for a full format, and only
// after the window said yes to the request.
TEST(FormatExport, ARemovableImageIsFormattedAgainAndAFixedOneRefused) {
    const kv::test::ProcessIdleSystem system;  // the machine's own mounts do not decide over an image nobody uses
    test::ScratchEnvironment env;
    const std::string image = env.work("card.img");
    {
        std::ofstream out(image, std::ios::binary);
        out.seekp((16 << 20) - 1);
        out.put('\0');
    }
    ASSERT_EQ(std::system(("/usr/sbin/mkfs.fat -F 16 -i 12345678 '" + image + "' >/dev/null 2>&1").c_str()), 0);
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
        EXPECT_EQ(KV_CallFormatDrive(0, 'W' - 'A', 0, 0), -1) << "the format ran";
    }
    EXPECT_EQ(platform::formatDrive('W', "FAT32", "", true), 32) << "the format ran";
    EXPECT_TRUE(test::readAll(card) == before) << "the card's image changed";

    ASSERT_EQ(std::system(("fsfreeze --unfreeze '" + point + "'").c_str()), 0);
    EXPECT_EQ(test::readAll(point + "/photo.jpg"), std::string(100000, 'p'));
    ASSERT_EQ(std::system(("umount '" + point + "'").c_str()), 0);
    EXPECT_EQ(std::system(("e2fsck -f -n " + partLoop + " >/dev/null 2>&1").c_str()), 0) << "the file system broke";
}

TEST(RawWipeTest, AMissingDeviceIsNotOpened) {
    EXPECT_EQ(RawWipe("/nonexistent/card.img", [](unsigned, platform::WParam, platform::LParam) {}), 0);
}

}  // namespace
}  // namespace kv::engine
