// The raw-photo preview through fsfat32's exports: a fresh copy in the private temporary folder, picconv's
// details, the raw decoder's thumbnail, and the copy gone afterwards on every path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/system.h"
#include "plugin/frame/preview_recorder.h"
#include "plugin/fat/recovery_fixture.h"
#include "plugin/fat/report_recorder.h"

namespace kv {
namespace {

using test::DriveTable;
using test::FatImage;
using test::fileExists;
using test::readFile;

std::string sample(const std::string& name) {
    const char* dir = getenv("KV_SAMPLES_DIR");
    return std::string(dir != nullptr ? dir : "/work/shared/fixtures/samples") + "/" + name;
}

using test::Previews;

// Points the program folder elsewhere for one test (fsfat32 stays loaded from the real one).
class ProgramDir {
public:
    explicit ProgramDir(const std::string& dir) : m_saved(getenv("KELVANE_PROGRAM_DIR")) {
        setenv("KELVANE_PROGRAM_DIR", dir.c_str(), 1);
    }
    ~ProgramDir() { setenv("KELVANE_PROGRAM_DIR", m_saved.c_str(), 1); }
    ProgramDir(const ProgramDir&) = delete;
    ProgramDir& operator=(const ProgramDir&) = delete;

private:
    std::string m_saved;
};

class RawPreview : public test::Fsfat32Exports {
protected:
    void SetUp() override {
        Fsfat32Exports::SetUp();
        Previews::calls = 0;
        Previews::last = PreviewResult{};
        auto made = FatImage::make(dir.file("card.img"), 32, 40960, 1);
        ASSERT_TRUE(made);
        image.emplace(*made);
        const auto raw = readFile(sample("Panasonic.rw2"));
        ASSERT_GT(raw.size(), 10000u);
        rawSize = raw.size();
        ASSERT_TRUE(image->put("::/P1000001.RW2", std::string(raw.begin(), raw.end())));
        ASSERT_TRUE(image->put("::/CUT.RW2", std::string(raw.begin(), raw.begin() + 3000)));
        ASSERT_TRUE(image->put("::/ODD.BIN", test::patternBytes(1001, 4)));
        drives.emplace("E=" + image->path());
        preview = bind<plugin::RawFilePreview>("RawFilePreview");
    }
    uint32_t clusterOf(const std::string& name11) {
        const auto entry = image->findEntry(image->layout().rootCluster, name11);
        EXPECT_TRUE(entry.has_value()) << name11;
        return entry ? image->entryCluster(*entry) : 0;
    }
    uint64_t sectorOf(uint32_t cluster) {
        const auto layout = image->layout();
        return (cluster - 2) * uint64_t{layout.sectorsPerCluster} + layout.firstDataSector;
    }
    static std::string inTemp(const std::string& name) { return platform::tempFolder() + "/" + name; }

    std::optional<FatImage> image;
    std::optional<DriveTable> drives;
    uint64_t rawSize = 0;
    plugin::RawFilePreview preview = nullptr;
};

TEST_F(RawPreview, CameraRawIsDeclinedByPicconvAndDecodedByTheRawDecoder) {
    const uint32_t cluster = clusterOf("P1000001RW2");
    ASSERT_EQ(preview(cluster, "C:\\Temp\\P1000001.RW2", 0, 1, 'E', 0, rawSize, 0, &Previews::callback), 1111);
    ASSERT_EQ(Previews::calls, 1);
    EXPECT_EQ(Previews::last.code, 5555);
    EXPECT_EQ(Previews::last.width, 3664);
    EXPECT_EQ(Previews::last.height, 2754);
    EXPECT_EQ(Previews::last.maker, "Panasonic");
    EXPECT_EQ(Previews::last.model, "DMC-LX3");
    EXPECT_FALSE(fileExists(inTemp("P1000001.RW2")));
    const auto thumb = readFile(inTemp("P1000001.thumb.jpg"));
    ASSERT_GT(thumb.size(), 2u);
    EXPECT_EQ(thumb[0], 0xFF);
    EXPECT_EQ(thumb[1], 0xD8);
    std::filesystem::remove(inTemp("P1000001.thumb.jpg"));
}

TEST_F(RawPreview, StartKindOneIsAClusterAnyOtherASector) {
    const uint32_t cluster = clusterOf("P1000001RW2");
    EXPECT_EQ(preview(sectorOf(cluster), "P1000001.RW2", 0, 0, 'E', 0, rawSize, 0, &Previews::callback), 1111);
    // The cluster number taken as a sector lands in the reserved sectors: no photo there.
    EXPECT_EQ(preview(cluster, "P1000001.RW2", 0, 0, 'E', 0, rawSize, 0, &Previews::callback), 0);
    EXPECT_EQ(Previews::last.code, 0);   // cleared for this call, nothing of the one before
    // Only the low 16 bits carry the kind.
    EXPECT_EQ(preview(cluster, "P1000001.RW2", 0, 0x10001, 'E', 0, rawSize, 0, nullptr), 1111);
    // Clusters that are not on the volume.
    EXPECT_EQ(preview(1, "P1000001.RW2", 0, 1, 'E', 0, rawSize, 0, nullptr), kInvalidParameter);
    std::filesystem::remove(inTemp("P1000001.thumb.jpg"));
    EXPECT_FALSE(fileExists(inTemp("P1000001.RW2")));
}

TEST_F(RawPreview, ATruncatedRawFileGivesAnErrorCode) {
    ASSERT_EQ(preview(clusterOf("CUT     RW2"), "CUT.RW2", 0, 1, 'E', 0, 3000, 0, &Previews::callback),
              13);   // ERROR_INVALID_DATA from the decoder
    EXPECT_EQ(Previews::last.code, 5555);
    EXPECT_FALSE(fileExists(inTemp("CUT.thumb.jpg")));
    EXPECT_FALSE(fileExists(inTemp("CUT.RW2")));
}

TEST_F(RawPreview, MissingPicconvCopiesDeletesAndAnswersZero) {
    ASSERT_EQ(preview(clusterOf("P1000001RW2"), "P1000001.RW2", 0, 1, 'E', 0, rawSize, 0, &Previews::callback), 1111);
    ProgramDir elsewhere(dir.path());
    EXPECT_EQ(preview(clusterOf("P1000001RW2"), "P1000001.RW2", 0, 1, 'E', 0, rawSize, 0, &Previews::callback), 0);
    EXPECT_EQ(Previews::calls, 2);
    EXPECT_EQ(Previews::last.code, 0);
    EXPECT_EQ(Previews::last.width, 0);
    EXPECT_TRUE(Previews::last.maker.empty());
    EXPECT_FALSE(fileExists(inTemp("P1000001.RW2")));
    std::filesystem::remove(inTemp("P1000001.thumb.jpg"));
}

TEST_F(RawPreview, AnOddSizeGivesACopyOfExactlyThatSizeMadeFresh) {
    ProgramDir fake(KV_FAKE_PICCONV_DIR);
    // Someone left a link at the copy's name: it is replaced, never written through.
    const std::string victim = dir.file("victim");
    std::ofstream(victim) << "keep";
    std::filesystem::remove(inTemp("ODD.BIN"));
    std::filesystem::create_symlink(victim, inTemp("ODD.BIN"));
    ASSERT_EQ(preview(clusterOf("ODD     BIN"), "/some/where/ODD.BIN", 0, 1, 'E', 0, 1001, 0, &Previews::callback), 4242);
    EXPECT_EQ(Previews::last.maker, "size=1001");
    EXPECT_EQ(Previews::last.model, std::string(kImageInfoTextMax, 'M'));   // bounded by the field
    EXPECT_EQ(Previews::last.code, 4242);
    EXPECT_EQ(readFile(victim).size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inTemp("ODD.BIN"))));
}

TEST_F(RawPreview, AFailedReadEndsThePreviewWithItsCode) {
    ProgramDir fake(KV_FAKE_PICCONV_DIR);
    const uint64_t beyond = image->layout().totalSectors + 100;
    EXPECT_EQ(preview(beyond, "GONE.RW2", 0, 0, 'E', 0, 5000, 0, &Previews::callback), kPreviewReadError);
    EXPECT_EQ(Previews::calls, 0);
    EXPECT_FALSE(fileExists(inTemp("GONE.RW2")));
    // Nothing to copy, a drive that is not there, a name that is no file name.
    EXPECT_EQ(preview(0, "EMPTY.RW2", 0, 0, 'E', 0, 0, 0, &Previews::callback), 0);
    EXPECT_EQ(preview(3, "Q.RW2", 0, 1, 'Q', 0, 100, 0, &Previews::callback), kDeviceGone);
    EXPECT_EQ(Previews::calls, 0);
    EXPECT_EQ(preview(clusterOf("ODD     BIN"), "../../x/..", 0, 1, 'E', 0, 1001, 0, &Previews::callback), 4242);
}

TEST_F(RawPreview, AFileCarvedFromADiskIsReadIn512ByteSectors) {
    std::vector<uint8_t> disk(100 * 512, 0);
    const auto raw = readFile(sample("Panasonic.rw2"));
    disk.insert(disk.end(), raw.begin(), raw.end());
    std::ofstream(dir.file("disk.img"), std::ios::binary).write(reinterpret_cast<const char*>(disk.data()),
                                                                  std::streamsize(disk.size()));
    DriveTable disks("PhysicalDrive2=" + dir.file("disk.img"));
    EXPECT_EQ(preview(100, "1.RW2", 0, 1, '*', 0, raw.size(), 2, &Previews::callback), 1111);
    EXPECT_EQ(Previews::last.maker, "Panasonic");
    std::filesystem::remove(inTemp("1.thumb.jpg"));
    EXPECT_EQ(preview(100, "1.RW2", 0, 1, '*', 0, raw.size(), 3, &Previews::callback), kDeviceGone);
}

// A drive whose boot sector is gone was carved whole in 512-byte sectors: a carved raw photo is previewed
// from that sector of the drive; a cluster names nothing there.
TEST_F(RawPreview, AFileCarvedFromADriveWithoutBootSectorIsReadIn512ByteSectors) {
    const uint32_t cluster = clusterOf("P1000001RW2");
    const uint64_t sector = sectorOf(cluster);
    image->write(0, std::vector<uint8_t>(512, 0));
    EXPECT_EQ(preview(sector, "1.RW2", 0, 0, 'E', 0, rawSize, 0, &Previews::callback), 1111);
    EXPECT_EQ(Previews::last.maker, "Panasonic");
    std::filesystem::remove(inTemp("1.thumb.jpg"));
    EXPECT_FALSE(fileExists(inTemp("1.RW2")));
    EXPECT_EQ(preview(cluster, "1.RW2", 0, 1, 'E', 0, rawSize, 0, nullptr), kWrongFileSystem);
}

TEST_F(RawPreview, InitRawPreviewAnnouncesItself) {
    test::ReportRecorder::reset();
    const auto init = bind<plugin::InitRawPreview>("InitRawPreview");
    EXPECT_EQ(init(1, 2, &test::ReportRecorder::callback), 0);
    ASSERT_EQ(test::ReportRecorder::reports.size(), 1u);
    EXPECT_EQ(test::ReportRecorder::reports[0].kind, report::kProgress);
    EXPECT_EQ(test::ReportRecorder::reports[0].subKind, report::kBootSector);
    EXPECT_EQ(init(0, 0, nullptr), 0);
}

TEST_F(RawPreview, TheFixedTestRoutineNeedsDrivesPAndG) {
    const auto routine = bind<plugin::RawPreviewRecovers>("RawPreviewRecovers");
    EXPECT_EQ(routine(0, 0, 0, "x.jpg", 0, 0, 0, 0, 0, 0), kDeviceGone);   // E: only
    {
        DriveTable onlyP("P=" + image->path());
        EXPECT_EQ(routine(0, 0, 0, "x.jpg", 0, 0, 0, 0, 0, 0), kDeviceGone);
    }
    // G: is an image nobody mounted: there is no folder to create abc.jpg in.
    DriveTable both("P=" + image->path() + ";G=" + dir.file("card.img"));
    EXPECT_EQ(routine(0, 0, 0, "x.jpg", 0, 0, 0, 0, 0, 0), kTargetNotOpened);
    EXPECT_EQ(routine(0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0), kTargetNotOpened);
}

// G: a card mounted whole through a loop device: the routine copies into its root, and never when P: is
// that card too (the same loop device, or the image file it reads), where the copy would land on the very
// sectors it reads.
TEST_F(RawPreview, TheFixedTestRoutineNeverWritesOntoTheDriveItReads) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    const auto routine = bind<plugin::RawPreviewRecovers>("RawPreviewRecovers");
    const std::string card = dir.file("g.img");
    if (std::system(("truncate -s 8M '" + card + "' && mkfs.ext4 -F -q '" + card + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "mkfs.ext4 is needed";
    const std::string listing = dir.file("losetup.out");
    ASSERT_EQ(std::system(("losetup --find --show '" + card + "' > '" + listing + "'").c_str()), 0);
    std::string loop;
    std::ifstream(listing) >> loop;
    ASSERT_FALSE(loop.empty());
    const std::string point = dir.file("g");
    std::filesystem::create_directories(point);
    struct Undo {
        std::string loop, point;
        ~Undo() {
            if (std::system(("umount '" + point + "' 2>/dev/null").c_str()) != 0)
                (void)std::system(("umount -l '" + point + "'").c_str());
            (void)std::system(("losetup --detach " + loop).c_str());
        }
    } undo{loop, point};
    ASSERT_EQ(std::system(("mount -t ext4 " + loop + " '" + point + "'").c_str()), 0);
    const std::string copy = point + "/abc.jpg";

    struct Row {
        const char* label;
        std::string source;
        int answer;
    };
    const Row rows[] = {
        {"P: another card", image->path(), 0},
        {"P: the image file G:'s loop device reads", card, kTargetNotOpened},
        {"P: G:'s own loop device", loop, kTargetNotOpened},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(copy);
        DriveTable both("P=" + row.source + ";G=" + loop);
        EXPECT_EQ(routine(0, 0, 0, "x.jpg", 0, 0, 0, 0, 0, 0), row.answer) << row.label;
        EXPECT_EQ(fileExists(copy), row.answer == 0) << row.label;
        if (row.answer != 0) continue;
        // The copy: 1496 whole sectors and 6 bytes from sector 256 of P: on.
        const auto whole = readFile(row.source);
        const auto copied = readFile(copy);
        ASSERT_EQ(copied.size(), 1496u * 512 + 6) << row.label;
        EXPECT_TRUE(std::equal(copied.begin(), copied.end(), whole.begin() + 256 * 512)) << row.label;
    }
}

}  // namespace
}  // namespace kv
