// In-place undelete through fsfat32's RecoverFile: what mdel removed comes back clean for fsck.fat and
// mtools, and a request the volume no longer matches leaves every byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "plugin/fat/recovery_fixture.h"

extern char** environ;

namespace kv {
namespace {

using test::DriveTable;
using test::FatImage;
using test::patternBytes;
using test::readFile;

// What `mtype -i image dosPath` prints (argument list, no shell), or nothing when it fails.
std::vector<uint8_t> mtype(const std::string& image, const std::string& dosPath, const std::string& scratch) {
    // The strings own the argument text; args holds non-const pointers into them, so argv must
    // outlive the spawn.
    std::vector<std::string> argv = {"mtype", "-i", image, dosPath};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Only PATH is copied from the parent environment, so posix_spawnp can find mtype while every
    // other setting is fixed here.
    std::vector<std::string> envText = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null", "LC_ALL=C.UTF-8"};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "PATH=", 5) == 0) envText.emplace_back(*e);
    }
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The scratch file is truncated on each run, so readFile sees only this call's output; stderr
    // is thrown away.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mtype", &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A spawn failure, a failed wait, a signal or a nonzero exit all give an empty vector, so a
    // comparison with the expected bytes fails instead of crashing. When the spawn fails, waitpid
    // is skipped by short-circuit.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return readFile(scratch);
}

// The -n flag runs the check without repairing anything, so "clean" means fsck.fat exited 0 on the
// image as the plugin left it.
bool fsckClean(const FatImage& image) { return test::runTool({"fsck.fat", "-n", image.path()}) == 0; }

// Locates one 32-byte directory entry as a sector number plus a byte offset inside that sector,
// together with the start cluster stored in the entry.
struct EntryPlace {
    uint64_t sector = 0;
    uint32_t offset = 0;
    uint32_t cluster = 0;
};

class Undelete : public test::Fsfat32Exports {
protected:
    void SetUp() override {
        Fsfat32Exports::SetUp();
        auto made = FatImage::make(dir.file("card.img"), 32, 40960, 1);
        ASSERT_TRUE(made);
        image.emplace(*made);
        holiday = patternBytes(1300, 1);   // three 512-byte clusters
        ASSERT_TRUE(image->put("::/Holiday picture.jpg", holiday));
        ASSERT_TRUE(image->put("::/KEEP.TXT", "still here"));
        ASSERT_TRUE(image->del("::/Holiday picture.jpg"));
        // The deleted entry is looked up by its 11-byte short name, with the first byte replaced
        // by the FAT deletion marker as del leaves it.
        holidayEntry = place(image->layout().rootCluster, "\xE5OLIDA~1JPG");
        // The drive table must exist before undelete initialises the plugin on letter 'E'.
        drives.emplace("E=" + image->path());
        recoverFile = bind<plugin::RecoverFile>("RecoverFile");
    }

    EntryPlace place(uint64_t dirCluster, const std::string& name11) {
        const auto offset = image->findEntry(dirCluster, name11);
        EXPECT_TRUE(offset.has_value()) << name11;
        const uint32_t bytesPerSector = image->layout().bytesPerSector;
        // The entry's byte offset is split by the sector size: for example, 1056 with 512-byte
        // sectors gives sector 2, offset 32. If the entry is not found, a zeroed place is returned
        // after the expectation records the failure.
        return offset ? EntryPlace{*offset / bytesPerSector, uint32_t(*offset % bytesPerSector), image->entryCluster(*offset)}
                      : EntryPlace{};
    }

    // Initialises on drive E:, calls RecoverFile and de-initialises, as the engine's UndeleteFile does.
    int undelete(const std::string& shortName, const std::u16string& longName, bool folder, EntryPlace at,
                 uint64_t sectorCount) {
        // Returns -1 when initialisation fails, so tests that assert 0 or a specific error code
        // fail.
        if (bind<plugin::InitialisePlugInD>("InitialisePlugInD")('E', nullptr) != 0) return -1;
        const std::string longUtf8(longName.begin(), longName.end());   // ASCII names in these tests
        // An empty long name is passed as a null UTF-16 pointer rather than an empty string.
        const int result = recoverFile(shortName.c_str(), longUtf8.c_str(), folder ? 1 : 0, 0, 0, "", "", at.sector,
                                       at.offset, sectorCount, at.cluster, longName.empty() ? nullptr : longName.c_str());
        bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")();
        return result;
    }

    std::optional<FatImage> image;
    std::optional<DriveTable> drives;
    std::string holiday;
    EntryPlace holidayEntry;
    plugin::RecoverFile recoverFile = nullptr;
};

TEST_F(Undelete, BringsBackALongNamedFile) {
    // 1300 bytes span three 512-byte clusters, hence a sector count of 3.
    ASSERT_EQ(undelete("HOLIDA~1.JPG", u"Holiday picture.jpg", false, holidayEntry, 3), 0);
    EXPECT_TRUE(fsckClean(*image));
    EXPECT_EQ(mtype(image->path(), "::/Holiday picture.jpg", dir.file("out")),
              std::vector<uint8_t>(holiday.begin(), holiday.end()));
    const uint32_t start = holidayEntry.cluster;
    for (uint32_t copy : {0u, 1u}) {
        // Both FAT copies must chain start to start+1 to start+2 and then end. The mask drops the
        // top four bits, which FAT32 reserves.
        EXPECT_EQ(image->fatEntry(start, copy) & 0x0FFFFFFF, start + 1);
        EXPECT_EQ(image->fatEntry(start + 1, copy) & 0x0FFFFFFF, start + 2);
        EXPECT_EQ(image->fatEntry(start + 2, copy) & 0x0FFFFFFF, 0x0FFFFFFFu);
    }
    // Done once: the entry is live now, so a second request is refused.
    EXPECT_EQ(undelete("HOLIDA~1.JPG", u"Holiday picture.jpg", false, holidayEntry, 3), kInvalidParameter);
}

TEST_F(Undelete, RestoresTheFirstCharacterInUpperCase) {
    ASSERT_TRUE(image->put("::/B.TXT", "bee"));
    ASSERT_TRUE(image->del("::/B.TXT"));
    // A one-letter name leaves the deletion marker followed by seven spaces.
    const EntryPlace at = place(image->layout().rootCluster, "\xE5       TXT");
    // No long name: the UTF-16 name the scan reports is then the short one, and no long-name entry is sought.
    ASSERT_EQ(bind<plugin::InitialisePlugInD>("InitialisePlugInD")('E', nullptr), 0);
    const std::u16string display = u"B.TXT";
    // The lowercase "b.txt" is passed, yet mtype finds B.TXT, so the restored first byte has to be
    // written in upper case.
    ASSERT_EQ(recoverFile("b.txt", "", 0, 0, 0, "", "", at.sector, at.offset, 1, at.cluster, display.c_str()), 0);
    bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")();
    EXPECT_TRUE(fsckClean(*image));
    EXPECT_EQ(mtype(image->path(), "::/B.TXT", dir.file("out")), (std::vector<uint8_t>{'b', 'e', 'e'}));
}

TEST_F(Undelete, BringsBackAFolderWithItsFirstCluster) {
    ASSERT_TRUE(image->mkdir("::/EMPTY"));
    ASSERT_TRUE(image->deltree("::/EMPTY"));
    const EntryPlace at = place(image->layout().rootCluster, "\xE5MPTY      ");
    ASSERT_EQ(undelete("EMPTY", u"", true, at, 1), 0);
    EXPECT_TRUE(fsckClean(*image));
    // The folder's single cluster must be marked end-of-chain.
    EXPECT_EQ(image->fatEntry(at.cluster) & 0x0FFFFFFF, 0x0FFFFFFFu);
    EXPECT_EQ(test::runTool({"mdir", "-i", image->path(), "::/EMPTY"}), 0);
}

TEST_F(Undelete, FollowsTheFolderChainForLongNameEntriesInTheClusterBefore) {
    // ".", ".." and twelve files fill 14 of the 16 slots of the folder's first cluster; the two long-name
    // entries take the last two and the short entry opens the folder's next cluster, which lies elsewhere.
    ASSERT_TRUE(image->mkdir("::/D"));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(image->put("::/D/F" + std::to_string(i) + ".BIN", "x"));
    const std::string content = patternBytes(700, 3);
    ASSERT_TRUE(image->put("::/D/Holiday picture.jpg", content));
    ASSERT_TRUE(image->del("::/D/Holiday picture.jpg"));
    const uint32_t folder = place(image->layout().rootCluster, "D          ").cluster;
    const uint32_t second = image->fatEntry(folder) & 0x0FFFFFFF;
    // The folder's second cluster must not follow its first directly, so the recovery can only
    // reach the long-name entries by following the FAT chain.
    ASSERT_NE(second, folder + 1);
    const EntryPlace at = place(second, "\xE5OLIDA~1JPG");
    // Offset 0 shows the short entry opens its cluster, so its long-name entries lie at the end of
    // the previous cluster in the chain.
    ASSERT_EQ(at.offset, 0u);
    // 700 bytes need two 512-byte clusters.
    ASSERT_EQ(undelete("HOLIDA~1.JPG", u"Holiday picture.jpg", false, at, 2), 0);
    EXPECT_TRUE(fsckClean(*image));
    EXPECT_EQ(mtype(image->path(), "::/D/Holiday picture.jpg", dir.file("out")),
              std::vector<uint8_t>(content.begin(), content.end()));
}

TEST_F(Undelete, RefusesWhatTheVolumeNoLongerMatchesAndWritesNothing) {
    const EntryPlace keep = place(image->layout().rootCluster, "KEEP    TXT");
    EntryPlace wrongCluster = holidayEntry;
    wrongCluster.cluster += 1;
    EntryPlace noCluster = holidayEntry;
    noCluster.cluster = 0;
    EntryPlace oddOffset = holidayEntry;
    // Adding 16 lands between two 32-byte entries.
    oddOffset.offset += 16;
    EntryPlace inFat = holidayEntry;
    inFat.sector = 40;
    struct Case {
        const char* what;
        std::string shortName;
        std::u16string longName;
        bool folder;
        EntryPlace at;
        uint64_t sectors;
    };
    // Each case changes the valid request for the deleted holiday file, except the first, which
    // targets the live KEEP.TXT entry.
    const Case cases[] = {
        {"a live entry", "KEEP.TXT", u"", false, keep, 1},
        {"no short name", "", u"Holiday picture.jpg", false, holidayEntry, 3},
        {"a first character the checksum does not match", "XOLIDA~1.JPG", u"Holiday picture.jpg", false, holidayEntry, 3},
        {"another long name", "HOLIDA~1.JPG", u"Holiday Picture.jpg", false, holidayEntry, 3},
        {"a chain into a file in use", "HOLIDA~1.JPG", u"Holiday picture.jpg", false, holidayEntry, 4},
        {"another start cluster", "HOLIDA~1.JPG", u"Holiday picture.jpg", false, wrongCluster, 3},
        {"start cluster 0", "HOLIDA~1.JPG", u"Holiday picture.jpg", false, noCluster, 3},
        {"a chain past the volume", "HOLIDA~1.JPG", u"Holiday picture.jpg", false, holidayEntry, 1u << 30},
        {"an offset between entries", "HOLIDA~1.JPG", u"Holiday picture.jpg", false, oddOffset, 3},
        {"a sector of the FAT", "HOLIDA~1.JPG", u"Holiday picture.jpg", false, inFat, 3},
        {"a file taken for a folder", "HOLIDA~1.JPG", u"Holiday picture.jpg", true, holidayEntry, 3},
        {"a space as first character", " OLIDA~1.JPG", u"", false, holidayEntry, 3},
    };
    // A single snapshot serves every case, because each refusal must leave the image unchanged
    // before the next case runs.
    const std::vector<uint8_t> before = readFile(image->path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(undelete(c.shortName, c.longName, c.folder, c.at, c.sectors), kInvalidParameter);
        EXPECT_TRUE(readFile(image->path()) == before);
    }
}

TEST_F(Undelete, AFileOfADeletedFolderWaitsForItsFolder) {
    ASSERT_TRUE(image->mkdir("::/TRIP"));
    ASSERT_TRUE(image->put("::/TRIP/BEACH.JPG", test::patternBytes(900, 6)));
    const uint32_t folder = place(image->layout().rootCluster, "TRIP       ").cluster;
    ASSERT_TRUE(image->deltree("::/TRIP"));
    const EntryPlace file = place(folder, "\xE5" "EACH   JPG");
    const std::vector<uint8_t> before = readFile(image->path());
    // The file's entry sits in a folder that is itself still deleted, so the request is refused
    // until the folder has been recovered.
    EXPECT_EQ(undelete("BEACH.JPG", u"", false, file, 2), kInvalidParameter);
    EXPECT_TRUE(readFile(image->path()) == before);
    // The folder first, then the file.
    ASSERT_EQ(undelete("TRIP", u"", true, place(image->layout().rootCluster, "\xE5RIP       "), 1), 0);
    ASSERT_EQ(undelete("BEACH.JPG", u"", false, file, 2), 0);
    EXPECT_TRUE(fsckClean(*image));
    EXPECT_EQ(mtype(image->path(), "::/TRIP/BEACH.JPG", dir.file("out")).size(), 900u);
}

TEST_F(Undelete, AVolumeSomeoneElseHoldsIsNotWritten) {
    const std::vector<uint8_t> before = readFile(image->path());
    // Another descriptor takes an exclusive non-blocking flock, and the plugin is expected to
    // report kWriteError rather than write.
    const int held = open(image->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(undelete("HOLIDA~1.JPG", u"Holiday picture.jpg", false, holidayEntry, 3), kWriteError);
    close(held);
    EXPECT_TRUE(readFile(image->path()) == before);
}

TEST_F(Undelete, NothingIsWrittenWithoutAnAttachedVolume) {
    // De-initialising first leaves no volume attached, so RecoverFile is expected to return
    // kReadError.
    ASSERT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    const std::vector<uint8_t> before = readFile(image->path());
    const std::u16string name = u"Holiday picture.jpg";
    EXPECT_EQ(recoverFile("HOLIDA~1.JPG", "Holiday picture.jpg", 0, 0, 0, "", "", holidayEntry.sector,
                          holidayEntry.offset, 3, holidayEntry.cluster, name.c_str()),
              kReadError);
    EXPECT_TRUE(readFile(image->path()) == before);
}

}  // namespace
}  // namespace kv
