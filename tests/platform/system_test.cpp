// Message boxes, debug output, the private temporary folder, single instance and formatting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/rawio.h"
#include "platform/system.h"
#include "platform_test_util.h"
#include "fake_system.h"
#include "single_instance_holder.h"

namespace kv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST(MessageBox, GoesToTheHandlerOrAnswersOk) {
    std::string seen;
    setMessageBoxHandler([&](const std::string& text, const std::string& caption, unsigned flags) {
        seen = caption + "|" + text + "|" + std::to_string(flags);
        return int(kIdNo);
    });
    EXPECT_EQ(messageBox("Replace the file?", "Kelvane", kMbYesNo | kMbIconQuestion), kIdNo);
    EXPECT_EQ(seen, "Kelvane|Replace the file?|36");
    setMessageBoxHandler({});
    EXPECT_EQ(messageBox("Done", "Kelvane", kMbOk), kIdOk);
}

TEST(DebugOutput, WrittenOnlyWhenAskedFor) {
    {
        ScopedEnv debug("KELVANE_DEBUG", std::nullopt);
        testing::internal::CaptureStderr();
        debugOutput("hidden");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ScopedEnv debug("KELVANE_DEBUG", "1");
    testing::internal::CaptureStderr();
    debugOutput("shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
}

TEST(TempFolder, PrivateAndRemovedAtExitWithoutFollowingLinks) {
    TempDir dir;
    const std::string keep = dir / "keep.txt";
    std::ofstream(keep) << "outside";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        ScopedEnv tmp("TMPDIR", dir.path());
        const std::string folder = tempFolder();
        struct stat st {};
        const bool ok = !folder.empty() && folder == tempFolder() && stat(folder.c_str(), &st) == 0 &&
                        (st.st_mode & 0777) == 0700 && mkdir((folder + "/sub").c_str(), 0700) == 0 &&
                        symlink(dir.path().c_str(), (folder + "/sub/link").c_str()) == 0;
        std::ofstream(folder + "/sub/copy.jpg") << "preview";
        const std::string line = folder + "\n";
        if (write(fds[1], line.data(), line.size()) < 0) _exit(2);
        std::exit(ok ? 0 : 1);  // exit, not _exit: the folder goes at exit
    }
    close(fds[1]);
    char buffer[4096] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GT(got, 1);
    const std::string folder(buffer, static_cast<size_t>(got - 1));
    EXPECT_EQ(folder.rfind(dir.path() + "/", 0), 0u);
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(keep));
}

TEST(SingleInstance, SecondHolderSeesTheFirst) {
    TempDir dir;
    for (const std::optional<std::string>& runtime : {std::optional<std::string>(dir.path()), std::optional<std::string>()}) {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        ScopedEnv tmp("TMPDIR", dir.path());
        {
            SingleInstance first("ASingleInstanceMutex");
            EXPECT_FALSE(first.alreadyRunning());
            SingleInstance second("ASingleInstanceMutex");
            EXPECT_TRUE(second.alreadyRunning());
            SingleInstance other("First");
            EXPECT_FALSE(other.alreadyRunning());
            // A second process sees the first one's lock too.
            const pid_t child = fork();
            if (child == 0) _exit(SingleInstance("ASingleInstanceMutex").alreadyRunning() ? 0 : 1);
            int status = -1;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        SingleInstance afterwards("ASingleInstanceMutex");
        EXPECT_FALSE(afterwards.alreadyRunning());
    }
}

TEST(SingleInstance, ProbeSeesAHolderWithoutCreatingTheLock) {
    TempDir dir;
    for (const std::optional<std::string>& runtime : {std::optional<std::string>(dir / "run"), std::optional<std::string>()}) {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        ScopedEnv tmp("TMPDIR", dir / "tmp");
        ASSERT_TRUE(mkdir((dir / "run").c_str(), 0700) == 0 || errno == EEXIST);
        ASSERT_TRUE(mkdir((dir / "tmp").c_str(), 0700) == 0 || errno == EEXIST);
        const std::string lock = runtime ? dir / "run/kelvane-ASingleInstanceMutex.lock"
                                         : dir / ("tmp/kelvane-" + std::to_string(getuid()) + "/kelvane-ASingleInstanceMutex.lock");
        // Nobody ever ran: the probe finds nothing and leaves nothing behind (not even the private folder).
        EXPECT_FALSE(singleInstanceHeld("ASingleInstanceMutex"));
        EXPECT_FALSE(exists(lock));
        if (!runtime) {
            EXPECT_FALSE(exists(dir / ("tmp/kelvane-" + std::to_string(getuid()))));
        }

        {
            // Another process holds it: seen, and two probes at once do not see each other.
            const test::SingleInstanceHolder holder("ASingleInstanceMutex");
            ASSERT_TRUE(holder.holding());
            EXPECT_TRUE(singleInstanceHeld("ASingleInstanceMutex"));
            EXPECT_FALSE(singleInstanceHeld("First"));
            SingleInstance mine("ASingleInstanceMutex");
            EXPECT_TRUE(mine.alreadyRunning());
        }
        // The holder ended: its lock file stays, the lock does not.
        EXPECT_TRUE(exists(lock));
        EXPECT_FALSE(singleInstanceHeld("ASingleInstanceMutex"));
        SingleInstance after("ASingleInstanceMutex");
        EXPECT_FALSE(after.alreadyRunning());
        EXPECT_TRUE(singleInstanceHeld("ASingleInstanceMutex"));  // a holder in this process counts too
    }
}

// Image files mapped as drives, over a system of the test's own: the format asks the drive rule, and the
// machine's own mounts must not decide.
class FormatDrive : public ::testing::Test {
protected:
    kv::test::ProcessIdleSystem system;
    TempDir dir;
    std::string card = dir / "card.img";
    std::string fixed = dir / "fixed.img";
    ScopedEnv drives{"KELVANE_DRIVES", "F=" + card + ",removable;G=" + fixed};
    void SetUp() override {
        test::writeFile(card, {});
        test::writeFile(fixed, {});
        ASSERT_EQ(truncate(card.c_str(), 64 << 20), 0);  // sparse: big enough for FAT32
        ASSERT_EQ(truncate(fixed.c_str(), 8 << 20), 0);
    }
    static bool haveTool(const std::string& name) {
        return access(("/usr/sbin/" + name).c_str(), X_OK) == 0 || access(("/sbin/" + name).c_str(), X_OK) == 0;
    }
};

TEST_F(FormatDrive, RefusesWhatItMustNotTouch) {
    EXPECT_EQ(formatDrive('G', "FAT", "DATA", true), 5);     // not removable
    EXPECT_EQ(formatDrive('Q', "FAT", "DATA", true), 1006);  // not there
    EXPECT_EQ(formatDrive('F', "FAT", "-rf", true), 87);     // would read as an option
    EXPECT_EQ(formatDrive('F', "FAT", "A\nB", true), 87);
    EXPECT_EQ(formatDrive('F', "ZFS", "DATA", true), 87);
}

// What keeps a drive from a format is told before anyone is asked: the same answers formatDrive gives.
TEST_F(FormatDrive, TellsARefusalBeforeAnyoneIsAsked) {
    EXPECT_EQ(formatRefusal('F'), 0);
    EXPECT_EQ(formatRefusal('G'), 5);     // not removable
    EXPECT_EQ(formatRefusal('Q'), 1006);  // not there
    // A program of the made-up system holds the card open.
    struct stat st {};
    ASSERT_EQ(::stat(card.c_str(), &st), 0);
    system.holdOpen(4242, 7, card);
    system.fdInfo(4242, 7, 20, st.st_ino);
    EXPECT_EQ(formatRefusal('F'), 32);
    EXPECT_EQ(formatDrive('F', "FAT", "DATA", true), 32);
}

TEST_F(FormatDrive, FormatsARemovableImage) {
    if (!haveTool("mkfs.fat")) GTEST_SKIP() << "no mkfs.fat";
    ASSERT_EQ(formatDrive('F', "FAT", "C $(ID) &", true), 0);  // one argument, never a shell
    RawDevice device;
    ASSERT_EQ(device.open(card, RawDevice::Access::Read), 0);
    std::vector<uint8_t> boot(512);
    ASSERT_EQ(device.readAt(0, boot), 0);
    EXPECT_EQ(boot[510], 0x55);
    EXPECT_EQ(boot[511], 0xAA);
    EXPECT_EQ(std::string(boot.begin() + 0x2B, boot.begin() + 0x36), "C $(ID) &  ");
}

TEST_F(FormatDrive, EachFileSystemWritesItsOwnBootSector) {
    struct Case { const char* fileSystem; const char* tool; size_t offset; std::string signature; };
    const Case cases[] = {
        {"FAT32", "mkfs.fat", 0x52, "FAT32   "},
        {"exFAT", "mkfs.exfat", 3, "EXFAT   "},
        {"NTFS", "mkntfs", 3, "NTFS    "},
    };
    for (const Case& c : cases) {
        if (!haveTool(c.tool)) continue;
        ASSERT_EQ(formatDrive('F', c.fileSystem, "CARD", true), 0) << c.fileSystem;
        RawDevice device;
        ASSERT_EQ(device.open(card, RawDevice::Access::Read), 0);
        std::vector<uint8_t> boot(512);
        ASSERT_EQ(device.readAt(0, boot), 0);
        EXPECT_EQ(std::string(boot.begin() + static_cast<long>(c.offset),
                              boot.begin() + static_cast<long>(c.offset + c.signature.size())),
                  c.signature) << c.fileSystem;
    }
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// What was judged before the question is what the format writes: a card whose name leads to another image
// by the time the user has answered is refused, and neither image changes; put back, the same name leads
// to the very file judged again and it is formatted.
TEST_F(FormatDrive, WritesOnlyTheImageItJudgedBeforeTheQuestion) {
    if (!haveTool("mkfs.fat") || !haveTool("mkfs.exfat") || !haveTool("mkntfs")) GTEST_SKIP() << "the formatters are needed";
    const std::string other = dir / "other.img";
    const std::string kept = dir / "card.kept";
    const std::vector<uint8_t> otherBytes = test::patternBytes(64 << 20);
    for (const char* fileSystem : {"FAT32", "exFAT", "NTFS"}) {
        test::writeFile(card, std::vector<uint8_t>(64 << 20, 0xCA));
        test::writeFile(other, otherBytes);
        FormatTarget target;
        ASSERT_EQ(formatRefusal('F', target), 0) << fileSystem;
        // While the user is asked, the card's name comes to lead to the other image.
        ASSERT_EQ(::rename(card.c_str(), kept.c_str()), 0);
        ASSERT_EQ(::symlink(other.c_str(), card.c_str()), 0);
        EXPECT_EQ(formatDrive(target, fileSystem, "CARD", true), 1006) << fileSystem;
        EXPECT_TRUE(fileBytes(other) == otherBytes) << fileSystem << ": the other image was written";
        EXPECT_TRUE(fileBytes(kept) == std::vector<uint8_t>(64 << 20, 0xCA)) << fileSystem;
        ASSERT_EQ(::unlink(card.c_str()), 0);
        ASSERT_EQ(::rename(kept.c_str(), card.c_str()), 0);
        EXPECT_EQ(formatDrive(target, fileSystem, "CARD", true), 0) << fileSystem;
        EXPECT_FALSE(fileBytes(card) == std::vector<uint8_t>(64 << 20, 0xCA)) << fileSystem << ": the card was not formatted";
    }
    // A target whose check refused holds nothing, and formats nothing.
    FormatTarget refused;
    EXPECT_EQ(formatRefusal('G', refused), 5);
    EXPECT_EQ(formatDrive(refused, "FAT32", "CARD", true), 87);
}

// Holds the formatters this process starts once they have opened the drive (or, asked for, as they start,
// before they open anything), until the test lets them go: what else happens to the drive while a formatter
// stands there is then certain, with no timer. The formatter carries a small library (hold_open_shim.cpp)
// that stops it there, reading a FIFO.
class FormatterHold {
public:
    enum class At { Open, Start };
    FormatterHold(const std::string& drive, const std::string& fifo, At at = At::Open) : fifo_(fifo) {
        struct stat st {};
        if (::stat(drive.c_str(), &st) != 0 || ::mkfifo(fifo.c_str(), 0600) != 0) return;
        const std::string object = S_ISBLK(st.st_mode) ? "b:" + std::to_string(st.st_rdev)
                                                       : "f:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        env_.push_back(std::make_unique<ScopedEnv>("KV_HOLD_OBJECT", object));
        env_.push_back(std::make_unique<ScopedEnv>("KV_HOLD_FIFO", fifo));
        env_.push_back(std::make_unique<ScopedEnv>("KV_HOLD_AT", at == At::Start ? std::optional<std::string>("start") : std::nullopt));
        env_.push_back(std::make_unique<ScopedEnv>("LD_PRELOAD", KV_HOLD_OPEN_SHIM));
        ready_ = true;
    }
    ~FormatterHold() {
        letGo();
        env_.clear();
        ::unlink(fifo_.c_str());
    }
    FormatterHold(const FormatterHold&) = delete;
    FormatterHold& operator=(const FormatterHold&) = delete;

    bool ready() const { return ready_; }
    // Until a formatter holds the drive open and waits (true), or `ended` says none will.
    bool waitHeld(const std::function<bool()>& ended) {
        while (!writer_.valid()) {
            // Without a reader the open fails at once (ENXIO): the formatter has not come yet.
            writer_.reset(::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (writer_.valid()) break;
            if (ended()) return false;
            ::usleep(2000);  // only how often the FIFO is looked at
        }
        return true;
    }
    void letGo() { writer_.reset(); }  // the formatter reads the FIFO's end and goes on

private:
    std::string fifo_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;  // what the formatter is started with
    UniqueFd writer_;
    bool ready_ = false;
};

// Formats the drive `letter` names (mapped to `drive`), judged first, on a thread of its own, its formatter
// held where `at` says; `meanwhile` runs while it is held. The format's answer.
int formatHeld(char letter, const std::string& drive, const std::string& fifo, const char* fileSystem, FormatterHold::At at,
               const std::function<void()>& meanwhile) {
    FormatTarget target;
    if (const int refused = formatRefusal(letter, target); refused != 0) return refused;
    FormatterHold hold(drive, fifo, at);
    if (!hold.ready()) {
        ADD_FAILURE() << "the formatter cannot be held here";
        return -1;
    }
    std::atomic<bool> ended{false};
    int code = -1;
    std::thread format([&] {
        code = formatDrive(target, fileSystem, "CARD", true);
        ended = true;
    });
    const bool held = hold.waitHeld([&] { return ended.load(); });
    EXPECT_TRUE(held) << fileSystem << ": the formatter never came to where it is held";
    if (held) meanwhile();
    hold.letGo();
    format.join();
    return code;
}

bool hasSignature(const std::vector<uint8_t>& bytes, size_t offset, const std::string& signature) {
    return bytes.size() >= offset + signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<long>(offset));
}

struct FileSystemRow {
    const char* fileSystem;
    size_t offset;  // of the signature in the boot sector
    std::string signature;
};
const FileSystemRow kFileSystems[] = {
    {"FAT32", 0x52, "FAT32   "},
    {"exFAT", 3, "EXFAT   "},
    {"NTFS", 3, "NTFS    "},
};

// The formatter is handed the object judged (the held descriptor), never the drive's name: a name that comes
// to lead to another image after the last check, while the formatter starts, does not take the format there.
// The judged image is formatted; as its name no longer leads to it, the format is not said done.
TEST_F(FormatDrive, TheFormatterWritesWhatWasJudgedWhereverTheNameLeadsAsItStarts) {
    if (!haveTool("mkfs.fat") || !haveTool("mkfs.exfat") || !haveTool("mkntfs")) GTEST_SKIP() << "the formatters are needed";
    const std::string other = dir / "other.img";
    const std::string kept = dir / "card.kept";
    const std::vector<uint8_t> cardBytes(64 << 20, 0xCA);
    const std::vector<uint8_t> otherBytes = test::patternBytes(64 << 20);
    for (const FileSystemRow& row : kFileSystems) {
        test::writeFile(card, cardBytes);
        test::writeFile(other, otherBytes);
        const int code = formatHeld('F', card, dir / "hold.fifo", row.fileSystem, FormatterHold::At::Start, [&] {
            ASSERT_EQ(::rename(card.c_str(), kept.c_str()), 0);
            ASSERT_EQ(::symlink(other.c_str(), card.c_str()), 0);
        });
        EXPECT_EQ(code, 1006) << row.fileSystem;
        EXPECT_TRUE(fileBytes(other) == otherBytes) << row.fileSystem << ": the image the name came to lead to was written";
        EXPECT_TRUE(hasSignature(fileBytes(kept), row.offset, row.signature)) << row.fileSystem << ": the judged image was not formatted";
        ASSERT_EQ(::unlink(card.c_str()), 0);
        ASSERT_EQ(::rename(kept.c_str(), card.c_str()), 0);
    }
}

// A card on a real loop device, formatted while the formatter is held once it has opened the card: a mount
// landing on the card then would be mounted over what the formatter is about to write.
class FormatLoopCard : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
        for (const char* tool : {"losetup", "mkfs.fat", "mkfs.exfat", "mkntfs"})
            if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
                GTEST_SKIP() << tool << " is needed";
        test::writeFile(image, std::vector<uint8_t>(64 << 20, 0));
        loop = test::commandOutput("losetup --find --show '" + image + "'");
        ASSERT_FALSE(loop.empty());
    }
    void TearDown() override {
        if (!loop.empty()) detach();
    }
    // Formats `drive` on a thread of its own, the formatter held once it has opened the drive (or as it
    // starts); `meanwhile` runs while it is held. The format's answer.
    int formatHeld(const std::string& drive, const char* fileSystem, const std::function<void()>& meanwhile,
                   FormatterHold::At at = FormatterHold::At::Open) {
        ScopedEnv table("KELVANE_DRIVES", "W=" + drive + ",removable");
        return platform::formatHeld('W', drive, dir / "hold.fifo", fileSystem, at, meanwhile);
    }
    // Whether the loop device reads one of this test's images, asked on the descriptor the caller acts on: a
    // number the test gave up may have been taken by another program meanwhile, whose device is left alone.
    bool readsOurs(int fd) const {
        loop_info64 info {};
        if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0) return false;
        for (const std::string& file : {image, other}) {
            struct stat st {};
            if (::stat(file.c_str(), &st) == 0 && st.st_dev == info.lo_device && st.st_ino == info.lo_inode) return true;
        }
        return false;
    }
    // The loop device let go of our image; false when it read none. The detach is done as its last opener
    // closes (the kernel puts it off while anyone else holds the device open).
    bool detach() {
        const UniqueFd device(::open(loop.c_str(), O_RDONLY | O_CLOEXEC));
        return device.valid() && readsOurs(device.get()) && ::ioctl(device.get(), LOOP_CLR_FD, 0) == 0;
    }
    // The loop device shows its file from `offsetBytes` on, bound as it is.
    bool shiftWindow(uint64_t offsetBytes) {
        const UniqueFd device(::open(loop.c_str(), O_RDONLY | O_CLOEXEC));
        loop_info64 info {};
        if (!device.valid() || !readsOurs(device.get()) || ::ioctl(device.get(), LOOP_GET_STATUS64, &info) != 0) return false;
        info.lo_offset = offsetBytes;
        return ::ioctl(device.get(), LOOP_SET_STATUS64, &info) == 0;
    }
    // Calls off a detach the kernel put off to the last close: the device stays bound, and its number ours.
    static void keepBound(int fd) {
        loop_info64 info {};
        if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0 || (info.lo_flags & LO_FLAGS_AUTOCLEAR) == 0) return;
        info.lo_flags &= ~static_cast<uint32_t>(LO_FLAGS_AUTOCLEAR);
        EXPECT_EQ(::ioctl(fd, LOOP_SET_STATUS64, &info), 0) << "the put-off detach could not be called off";
    }
    // The loop device set up over `file`, once nothing holds it bound any more (tried `tries` times).
    bool attach(const std::string& file, int tries = 2000) {
        const UniqueFd backing(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        const UniqueFd device(::open(loop.c_str(), O_RDWR | O_CLOEXEC));
        if (!backing.valid() || !device.valid()) return false;
        loop_config config {};
        config.fd = static_cast<uint32_t>(backing.get());
        // A prober of the machine's (udev's blkid) may still hold it for a moment after a detach.
        for (int tried = 0; tried < tries; ++tried) {
            if (::ioctl(device.get(), LOOP_CONFIGURE, &config) == 0) return true;
            if (errno != EBUSY) return false;
            ::usleep(1000);  // only how often it is tried
        }
        return false;
    }
    // Whether the loop device `device` reads nothing any more. Anything that opens it (a drive check of
    // another program's asks every loop device what it reads) puts a detach off to its close: waited for, as
    // long as the check's own bound.
    static bool unbound(const std::string& device) {
        const std::string backing = "/sys/block/" + device.substr(device.rfind('/') + 1) + "/loop/backing_file";
        for (int tried = 0; tried < 10000; ++tried) {
            if (::access(backing.c_str(), F_OK) != 0) return true;
            ::usleep(1000);  // only how often it is asked
        }
        return false;
    }
    // The FAT32 format of `drive`, asked again while it answers "in use": a check of another program's may
    // hold the device open for a moment, which makes it in use then.
    int formatOnceFree(const std::string& drive) {
        int code = 32;
        for (int tried = 0; tried < 50 && code == 32; ++tried)
            code = formatHeld(drive, "FAT32", [] {});
        return code;
    }
    // Detached and set up again over `file` at once, as losetup -d and losetup would: the same device
    // number, another medium.
    bool reattach(const std::string& file) { return detach() && attach(file); }

    TempDir dir;
    std::string image = dir / "card.img";
    std::string other = dir / "other.img";
    std::string loop;
};

// mkntfs opens the card without the kernel's exclusive claim: ours is held for its whole run, so the exclusive
// open a mount takes fails. mkfs.fat and mkfs.exfat take the claim themselves as they open the card and keep
// it to their end: the exclusive open fails as well.
TEST_F(FormatLoopCard, NothingElseClaimsTheCardWhileAFormatterWritesIt) {
    for (const char* fileSystem : {"NTFS", "FAT32", "exFAT"}) {
        test::writeFile(image, std::vector<uint8_t>(64 << 20, 0));
        const int code = formatHeld(loop, fileSystem, [&] {
            const UniqueFd claimed(::open(loop.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
            const int error = errno;
            EXPECT_FALSE(claimed.valid()) << fileSystem << ": the card was claimed during the format";
            if (!claimed.valid()) {
                EXPECT_EQ(error, EBUSY) << fileSystem;
            }
        });
        EXPECT_EQ(code, 0) << fileSystem;
    }
}

// Nothing claims an image, and a loop device can be set up over a block device that is claimed: one set up
// while the formatter writes may have shown a half-written card to a mount, so the format is not said done.
TEST_F(FormatLoopCard, ALoopDeviceSetUpOverTheCardDuringTheFormatMakesItFail) {
    const std::string bare = dir / "bare.img";  // an image no loop device reads yet
    test::writeFile(bare, std::vector<uint8_t>(64 << 20, 0));
    for (const std::string& drive : {bare, loop}) {
        for (const char* fileSystem : {"NTFS", "FAT32"}) {
            std::string attached;
            const int code = formatHeld(drive, fileSystem, [&] {
                attached = test::commandOutput("env -u LD_PRELOAD losetup --find --show --read-only '" + drive + "'");
                EXPECT_FALSE(attached.empty()) << drive << " " << fileSystem;
            });
            if (!attached.empty()) {
                (void)std::system(("losetup --detach " + attached).c_str());
                EXPECT_TRUE(unbound(attached)) << attached << " still reads " << drive;
            }
            EXPECT_EQ(code, 32) << drive << " " << fileSystem;
        }
        EXPECT_EQ(formatOnceFree(drive), 0) << drive << ": nothing set up, the format is done";
    }
}

// A loop device detached and set up again over another image while the user is asked keeps its device number,
// but the kernel numbers the new medium anew; one made to show its image from another offset keeps both, but
// not what it shows. Either way the format writes neither image, and the device judged afresh is formatted.
TEST_F(FormatLoopCard, AnotherMediumBehindTheSameLoopDeviceAfterTheQuestionIsRefused) {
    const std::vector<uint8_t> cardBytes(64 << 20, 0xCA);
    const std::vector<uint8_t> otherBytes = test::patternBytes(64 << 20);
    ScopedEnv table("KELVANE_DRIVES", "W=" + loop + ",removable");
    constexpr uint64_t kShiftBytes = 1 << 20;
    struct Change {
        const char* label;
        std::function<bool()> make;
        const std::string& shownAfter;  // the image the device shows then
        uint64_t shownFromBytes;
    };
    const Change changes[] = {
        {"another image set up at the same number", [&] { return reattach(other); }, other, 0},
        {"the same image from another offset", [&] { return shiftWindow(kShiftBytes); }, image, kShiftBytes},
    };
    for (const Change& change : changes) {
        for (const FileSystemRow& row : kFileSystems) {
            test::writeFile(image, cardBytes);
            test::writeFile(other, otherBytes);
            // The loop device is given up for a moment, and another program may take its number then.
            if (!reattach(image)) GTEST_SKIP() << "another program took the loop device's number";
            FormatTarget target;
            ASSERT_EQ(formatRefusal('W', target), 0) << change.label << ", " << row.fileSystem;
            if (!change.make()) GTEST_SKIP() << change.label << ": another program took the loop device's number";
            // A new medium (1006); or, where another program's check held the device open as it was judged
            // again, in use (32): refused either way, and nothing written.
            const int code = formatDrive(target, row.fileSystem, "CARD", true);
            EXPECT_TRUE(code == 1006 || code == 32) << change.label << ", " << row.fileSystem << ": answered " << code;
            EXPECT_TRUE(fileBytes(other) == otherBytes) << change.label << ", " << row.fileSystem << ": the other image was written";
            EXPECT_TRUE(fileBytes(image) == cardBytes) << change.label << ", " << row.fileSystem << ": the image judged was written";
        }
        FormatTarget afresh;
        ASSERT_EQ(formatRefusal('W', afresh), 0) << change.label;
        EXPECT_EQ(formatDrive(afresh, "FAT32", "CARD", true), 0) << change.label;
        EXPECT_TRUE(hasSignature(fileBytes(change.shownAfter), change.shownFromBytes + 0x52, "FAT32   ")) << change.label;
    }
}

// From the last look at the medium to the formatter's end the format holds the loop device open: a detach
// while the formatter starts is put off to the format's end, nothing can set the device up over another image
// meanwhile, and the formatter writes the image judged.
TEST_F(FormatLoopCard, TheLoopDeviceKeepsItsImageWhileTheFormatterStarts) {
    const std::vector<uint8_t> otherBytes = test::patternBytes(64 << 20);
    for (const FileSystemRow& row : kFileSystems) {
        test::writeFile(other, otherBytes);
        bool otherSetUp = false;
        UniqueFd keep;
        const int code = formatHeld(loop, row.fileSystem, [&] {
            EXPECT_TRUE(detach()) << row.fileSystem;
            // Held by the test from here on too, so that the device, once the format has let it go, stays
            // bound and its number is not given up to whoever asks next.
            keep.reset(::open(loop.c_str(), O_RDONLY | O_CLOEXEC));
            otherSetUp = attach(other, 1);
        }, FormatterHold::At::Start);
        if (keep.valid()) keepBound(keep.get());
        keep.reset();
        EXPECT_FALSE(otherSetUp) << row.fileSystem << ": the loop device was given another image while the formatter started";
        EXPECT_EQ(code, 0) << row.fileSystem;
        EXPECT_TRUE(fileBytes(other) == otherBytes) << row.fileSystem << ": the other image was written";
        EXPECT_TRUE(hasSignature(fileBytes(image), row.offset, row.signature)) << row.fileSystem << ": the judged image was not formatted";
    }
}

}  // namespace
}  // namespace kv::platform
