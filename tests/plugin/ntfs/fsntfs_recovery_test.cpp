// fsntfs.so's raw preview and its part in the partition scan, through its exports as the engine calls
// them: the preview kinds, the NTFS partition of an sfdisk disk scanned, estimated and saved byte for byte,
// and what a save from it answers when it cannot be made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"
#include "platform/system.h"
#include "platform/text.h"
#include "plugin/frame/preview_recorder.h"
#include "plugin/frame/target_fills_up.h"
#include "plugin/ntfs/ntfs_image.h"
#include "test_host.h"

namespace kv {
namespace {

std::string sample(const std::string& name) {
    const char* dir = getenv("KV_SAMPLES_DIR");
    return std::string(dir != nullptr ? dir : "/work/shared/fixtures/samples") + "/" + name;
}

std::string inTemp(const std::string& name) { return platform::tempFolder() + "/" + name; }

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

using test::Previews;

class FsntfsRecovery : public testing::Test {
protected:
    void SetUp() override {
        library = platform::Library::load("fsntfs");
        ASSERT_NE(library, nullptr) << "fsntfs.so not found in the program folder";
        Previews::calls = 0;
        Previews::last = PreviewResult{};
    }
    void TearDown() override { kv::test::noDrives(); }
    template <typename Fn>
    Fn bind(const char* name) {
        Fn fn = library->get<Fn>(name);
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    test::TempDir dir;
    std::unique_ptr<platform::Library> library;
};

// The deleted files a drive scan lists, by name.
struct ScanEntries {
    static inline std::mutex lock;
    static inline std::map<std::string, NtfsScanEntry> entries;
    static void callback(const NtfsScanReport& r) {
        if (r.kind != report::kFinishedScan || !r.results) return;
        std::lock_guard guard(lock);
        for (const NtfsScanEntry& e : *r.results) entries[e.name] = e;
        r.results->clear();
    }
};

TEST_F(FsntfsRecovery, RawPreviewKinds) {
    const std::string image = dir.file("photos.img");
    ASSERT_TRUE(test::makeNtfs(image, 32 << 20));
    const std::string raw = sample("Panasonic.rw2");
    const uint64_t rawSize = std::filesystem::file_size(raw);
    ASSERT_EQ(test::ntfsTool(image, {"put", "/P1000001.RW2", raw, "delete", "/P1000001.RW2"}), 0);
    setenv("KELVANE_DRIVES", ("E=" + image + ";Z=" + dir.file("zeros.img")).c_str(), 1);
    // A drive without boot sector, the photo at its sector 100.
    std::vector<uint8_t> zeros(1 << 20, 0);
    const std::vector<uint8_t> photo = test::readFile(raw);
    std::copy(photo.begin(), photo.end(), zeros.begin() + 100 * 512);
    test::writeFile(dir.file("zeros.img"), zeros);
    ScanEntries::entries.clear();
    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('E', &ScanEntries::callback), 0);
    ASSERT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), 0);
    ASSERT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    ASSERT_EQ(ScanEntries::entries.count("P1000001.RW2"), 1u);
    const uint64_t firstSector = ScanEntries::entries["P1000001.RW2"].firstDataSector;
    const auto preview = bind<plugin::RawFilePreview>("RawFilePreview");

    // Any kind but 1 and 2 starts at a sector; 1 at a cluster (8 sectors each here).
    EXPECT_EQ(preview(firstSector, "C:\\Temp\\P1000001.RW2", 0, 0, 'E', 0, rawSize, 0, &Previews::callback), 1111);
    EXPECT_EQ(Previews::calls, 1);
    EXPECT_EQ(Previews::last.maker, "Panasonic");
    EXPECT_FALSE(exists(inTemp("P1000001.RW2")));
    EXPECT_EQ(preview(firstSector / 8, "P1000001.RW2", 0, 1, 'E', 0, rawSize, 0, &Previews::callback), 1111);
    EXPECT_EQ(Previews::calls, 2);
    EXPECT_EQ(preview(firstSector / 8 + (64 << 20), "P1000001.RW2", 0, 1, 'E', 0, rawSize, 0, &Previews::callback),
              kInvalidParameter);
    // A start that holds no photo: the block of the preview before is not reported again.
    EXPECT_EQ(preview(firstSector / 8, "P1000001.RW2", 0, 0, 'E', 0, rawSize, 0, &Previews::callback), 0);
    EXPECT_EQ(Previews::calls, 3);
    EXPECT_EQ(Previews::last.code, 0);
    EXPECT_TRUE(Previews::last.maker.empty());
    EXPECT_FALSE(exists(inTemp("P1000001.RW2")));

    // Kind 2: the file already stands in the private temporary folder; it is converted and removed.
    test::writeFile(inTemp("copied.RW2"), test::readFile(raw));
    EXPECT_EQ(preview(0, "copied.RW2", 0, 2, 'E', 0, 0, 0, &Previews::callback), 1111);
    EXPECT_EQ(Previews::calls, 4);
    EXPECT_EQ(Previews::last.maker, "Panasonic");
    EXPECT_FALSE(exists(inTemp("copied.RW2")));
    // ... never a path elsewhere: a file of that name outside the folder is neither read nor removed.
    const std::string outside = dir.file("outside.RW2");
    test::writeFile(outside, test::readFile(raw));
    EXPECT_EQ(preview(0, outside.c_str(), 0, 2, 'E', 0, 0, 0, &Previews::callback), 0);
    EXPECT_EQ(Previews::calls, 4);
    EXPECT_TRUE(exists(outside));

    // A drive that is not there, and a cluster of one that holds no NTFS volume: their codes, no copy left,
    // no callback.
    EXPECT_EQ(preview(firstSector, "P1000001.RW2", 0, 0, 'Q', 0, rawSize, 0, &Previews::callback), kDeviceGone);
    EXPECT_EQ(preview(100, "P1000001.RW2", 0, 1, 'Z', 0, rawSize, 0, &Previews::callback), kWrongFileSystem);
    EXPECT_EQ(Previews::calls, 4);
    // A sector of such a drive counts its 512-byte sectors from sector 0, as its carving did; a run past its
    // end names nothing.
    EXPECT_EQ(preview(100, "P1000001.RW2", 0, 0, 'Z', 0, rawSize, 0, &Previews::callback), 1111);
    EXPECT_EQ(Previews::calls, 5);
    EXPECT_EQ(Previews::last.maker, "Panasonic");
    EXPECT_EQ(preview(2040, "P1000001.RW2", 0, 0, 'Z', 0, rawSize, 0, &Previews::callback), kInvalidParameter);
    EXPECT_EQ(Previews::calls, 5);
    EXPECT_FALSE(exists(inTemp("P1000001.RW2")));
    std::filesystem::remove(inTemp("P1000001.thumb.jpg"));
    std::filesystem::remove(inTemp("copied.thumb.jpg"));
}

TEST_F(FsntfsRecovery, SavesToAUnicodePathAndKeepsTheOldNameAnsweringNotSupported) {
    const std::string image = dir.file("u.img");
    ASSERT_TRUE(test::makeNtfs(image, 16 << 20));
    const std::string content = dir.file("content");
    test::writeFile(content, test::patternBytes(54321, 3));
    ASSERT_EQ(test::ntfsTool(image, {"put", "/u.bin", content, "delete", "/u.bin"}), 0);
    setenv("KELVANE_DRIVES", ("E=" + image).c_str(), 1);
    ScanEntries::entries.clear();
    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('E', &ScanEntries::callback), 0);
    ASSERT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), 0);
    ASSERT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    const NtfsScanEntry e = ScanEntries::entries.at("u.bin");
    const std::string target = dir.file("\xc3\xa9t\xc3\xa9.bin");
    const std::u16string target16 = platform::utf8ToUtf16(target);
    EXPECT_EQ(bind<plugin::RecoverUnicodeForPreview>("RecoverUnicodeForPreview")(e.mftReference, target16.c_str(), 0,
                                                                                 'E', "", e.size),
              0);
    EXPECT_EQ(test::readFile(target), test::readFile(content));
    const std::string other = dir.file("other.bin");
    const std::u16string other16 = platform::utf8ToUtf16(other);
    EXPECT_EQ(bind<plugin::RecoverForPreviewNTFS>("RecoverForPreviewNTFS")(e.mftReference, other16.c_str(), 0, 'E', "",
                                                                           e.size),
              kNotDone);
    EXPECT_FALSE(exists(other));
}

// What the partition scan hands the engine, and the estimate the engine asks for each file in turn.
struct PartitionFiles {
    static inline plugin::CheckCrossLinks checkCrossLinks = nullptr;
    static inline std::map<std::string, PartitionFileRecord> files;
    static inline std::map<std::string, uint16_t> percents;
    static inline std::map<std::string, std::string> chains;
    static inline uint64_t steps = 0;
    static void callback(const PartitionFileRecord& record, uint32_t) {
        const FindFileStruct& f = record.file;
        if (f.csFileName == report::kStepUp) {
            ++steps;
            return;
        }
        files[f.csFileName] = record;
        uint16_t percent = 0;
        std::string chain;
        uint64_t sectors = 0;
        if (checkCrossLinks(f.ulStartClustNo, f.csFileName.c_str(), f.ulFileSize, f.bTypeOfFile, &percent, &chain,
                            &sectors) == 0) {
            percents[f.csFileName] = percent;
            chains[f.csFileName] = chain;
        }
    }
    static void reset() {
        files.clear();
        percents.clear();
        chains.clear();
        steps = 0;
    }
};

TEST_F(FsntfsRecovery, PartitionOfADiskScannedEstimatedAndSaved) {
    // An sfdisk disk with one NTFS partition at sector 2048, made as a file and written at its offset.
    const std::string disk = dir.file("disk.img");
    const std::string part = dir.file("part.img");
    const uint64_t partSectors = 40 * 2048;
    test::writeFile(disk, {});
    ASSERT_EQ(::truncate(disk.c_str(), static_cast<off_t>((partSectors + 4096) * 512)), 0);
    const std::string layout = dir.file("layout");
    test::writeFile(layout, [&] {
        const std::string text = "label: dos\nstart=2048, size=" + std::to_string(partSectors) + ", type=7\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    ASSERT_EQ(test::runTool({"sh", "-c", "sfdisk -q '" + disk + "' < '" + layout + "'"}), 0);
    test::writeFile(part, {});
    ASSERT_EQ(::truncate(part.c_str(), static_cast<off_t>(partSectors * 512)), 0);
    ASSERT_EQ(test::runTool({"mkntfs", "-F", "-Q", "-q", "-p", "2048", "-s", "512", "-c", "4096", part}), 0);
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    test::writeFile(a, test::patternBytes(100000, 31));
    test::writeFile(b, test::patternBytes(200000, 32));
    test::writeFile(c, test::patternBytes(5000, 33));
    ASSERT_EQ(test::ntfsTool(part, {"mkdir", "/Photos", "put", "/a.bin", a, "put", "/Photos/b.jpg", b, "put",
                                    "/small.txt", c, "delete", "/a.bin", "delete", "/Photos/b.jpg", "delete",
                                    "/small.txt"}),
              0);
    const auto writePartition = [&] {
        return test::runTool({"dd", "if=" + part, "of=" + disk, "bs=512", "seek=2048", "conv=notrunc", "status=none"});
    };
    ASSERT_EQ(writePartition(), 0);
    setenv("KELVANE_DRIVES", ("PhysicalDrive0=" + disk).c_str(), 1);

    const auto init = bind<plugin::InitialisePlugInP>("InitialisePlugInP");
    const auto count = bind<plugin::NTFSGetNumMFTRecords>("NTFSGetNumMFTRecords");
    const auto scan = bind<plugin::ScanDisk>("ScanDisk");
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    PartitionFiles::checkCrossLinks = bind<plugin::CheckCrossLinks>("CheckCrossLinks");
    const auto scanPartition = [&] {
        PartitionFiles::reset();
        ASSERT_EQ(init(0, 2048, &PartitionFiles::callback), 0);
        const uint64_t records = count();
        EXPECT_GT(records, 16u);
        EXPECT_EQ(scan(), 0);
        EXPECT_EQ(deinit(), 0);
        EXPECT_EQ(PartitionFiles::steps, records);
    };
    scanPartition();
    ASSERT_EQ(PartitionFiles::files.size(), 3u);
    const std::map<std::string, std::string> contents{{"a.bin", a}, {"b.jpg", b}, {"small.txt", c}};
    for (const auto& [name, host] : contents) {
        SCOPED_TRACE(name);
        ASSERT_EQ(PartitionFiles::files.count(name), 1u);
        const PartitionFileRecord& record = PartitionFiles::files[name];
        EXPECT_EQ(record.header.diskNumber, 0);
        EXPECT_EQ(record.header.lba, 2048u);
        EXPECT_EQ(PartitionFiles::percents[name], 100);
        EXPECT_EQ(PartitionFiles::chains[name], "4");
        const std::string target = dir.file("saved." + name);
        EXPECT_EQ(bind<plugin::RecoverFilePhysical>("RecoverFilePhysical")(target.c_str(), &record), 0);
        EXPECT_EQ(test::readFile(target), test::readFile(host));
    }
    EXPECT_EQ(PartitionFiles::files["b.jpg"].file.csFilePath, "\\Photos\\");

    // What each other outcome answers; a copy that fails part-way leaves no target behind.
    const auto recoverPhysical = bind<plugin::RecoverFilePhysical>("RecoverFilePhysical");
    struct Case {
        const char* what;
        PartitionFileRecord record;
        int result;
        bool limitFileSize;
        bool targetLeft;
    };
    PartitionFileRecord empty = PartitionFiles::files["small.txt"];
    empty.file.ulFileSize = 0;
    PartitionFileRecord noDisk = PartitionFiles::files["b.jpg"];
    noDisk.header.diskNumber = 7;
    PartitionFileRecord otherSize = PartitionFiles::files["b.jpg"];
    ++otherSize.file.ulFileSize;
    // A second disk, the same cut short one sector into b.jpg's data.
    PartitionFileRecord cutShort = PartitionFiles::files["b.jpg"];
    cutShort.header.diskNumber = 1;
    const std::string cutDisk = dir.file("cut.img");
    std::filesystem::copy_file(disk, cutDisk);
    ASSERT_EQ(::truncate(cutDisk.c_str(), static_cast<off_t>((2048 + cutShort.file.uliSectorNo + 1) * 512)), 0);
    setenv("KELVANE_DRIVES", ("PhysicalDrive0=" + disk + ";PhysicalDrive1=" + cutDisk).c_str(), 1);
    const Case cases[] = {
        {"size 0: an empty file", empty, 0, false, true},
        {"a full place", PartitionFiles::files["b.jpg"], kWriteError, true, false},
        {"a disk that is not there", noDisk, kTargetNotOpened, false, false},
        {"a record that no longer holds the file", otherSize, kTargetNotOpened, false, false},
        {"a read fails part-way", cutShort, kReadError, false, false},
    };
    for (const Case& outcome : cases) {
        SCOPED_TRACE(outcome.what);
        const std::string target = dir.file("outcome.bin");
        ::unlink(target.c_str());
        int result = -1;
        {
            std::optional<test::TargetFillsUp> limit;
            if (outcome.limitFileSize) limit.emplace(65536);
            result = recoverPhysical(target.c_str(), &outcome.record);
        }
        EXPECT_EQ(result, outcome.result);
        EXPECT_EQ(exists(target), outcome.targetLeft);
        if (outcome.targetLeft) {
            EXPECT_TRUE(test::readFile(target).empty());
        }
    }

    // A file written since takes clusters the deleted ones had: their estimate falls with what is lost.
    const std::string d = dir.file("d");
    test::writeFile(d, test::patternBytes(250000, 34));
    ASSERT_EQ(test::ntfsTool(part, {"put", "/d.bin", d}), 0);
    ASSERT_EQ(writePartition(), 0);
    scanPartition();
    int lost = 0;
    for (const auto& [name, host] : contents) {
        SCOPED_TRACE(name);
        // The new file may take the deleted one's MFT record as well: then nothing of it is listed any more.
        if (PartitionFiles::files.count(name) == 0) {
            ++lost;
            continue;
        }
        ASSERT_EQ(PartitionFiles::percents.count(name), 1u);
        const std::string target = dir.file("again." + name);
        const int saved = bind<plugin::RecoverFilePhysical>("RecoverFilePhysical")(target.c_str(),
                                                                                 &PartitionFiles::files[name]);
        const bool intact = saved == 0 && test::readFile(target) == test::readFile(host);
        if (PartitionFiles::percents[name] < 100) ++lost;
        // Whatever still reads as it was written is estimated whole; what was overwritten is not.
        if (!intact) {
            EXPECT_LT(PartitionFiles::percents[name], 100);
        }
    }
    EXPECT_GE(lost, 1);
}

}  // namespace
}  // namespace kv
