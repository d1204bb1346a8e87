// The scan jobs end to end with plug-ins that report like real ones: which plug-in each volume gets, the order
// of messages up to the done message, the scan filter on found files, a pause reaching the running scan's
// plug-in, and the answers when a plug-in or its export is missing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app.h"
#include "engine_test_util.h"
#include "jobs.h"
#include "salvor/salvor.h"
#include "scan_jobs.h"
#include "scan_session.h"
#include "settings/scan_settings.h"
#include "test_host.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using engine::CSalvorApp;
using Sector = std::array<uint8_t, 512>;

constexpr auto kIdle = kEventWait;

void put16(Sector& s, size_t offset, uint16_t v) {
    s[offset] = static_cast<uint8_t>(v);
    s[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// A FAT boot sector of `clusters` one-sector clusters (0 sectors a cluster: a volume without FAT data), or an
// NTFS or exFAT one.
Sector bootSector(uint32_t clusters, uint8_t sectorsPerCluster = 1, const char* name = nullptr) {
    Sector s{};
    s[0] = 0xEB;
    std::memcpy(s.data() + 3, name ? name : "MSDOS5.0", 8);
    put16(s, 11, 512);
    s[13] = sectorsPerCluster;
    put16(s, 14, 1);
    s[16] = 2;
    put16(s, 17, 512);
    put16(s, 22, 16);
    const uint32_t total = 1 + 2 * 16 + 32 + clusters;
    if (total < 0x10000) {
        put16(s, 19, static_cast<uint16_t>(total));
    } else {
        for (int i = 0; i < 4; ++i) s[32 + i] = static_cast<uint8_t>(total >> (8 * i));
    }
    if (name && std::strncmp(name, "EXFAT", 5) == 0) s[108] = 9;
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// A program folder of its own (the scan fakes linked in, so that settings files can sit beside them), drive E
// mapped to an image with the given boot sector.
class ScanJobTest : public ::testing::Test {
protected:
    ScanJobTest() {
        for (const char* name : {"fsfat12.so", "fsfat32.so", "fsntfs.so", "blockrw.so"})
            fs::create_symlink(fakeFolder("scan") + "/" + name, folder_.path() / name);
        // Defaults in force: a settings file that filters nothing.
        writeSettings(CScanPreserveSettings{});
        engine::setProgressInterval(std::chrono::milliseconds(0));
        while (KV_FreeMemory() != 0) {}
        KV_FreeQuickMemory();
        KV_FreeNTFSMemory();
    }
    ~ScanJobTest() override {
        KV_CancelEvent();
        window.pumpUntil([] { return engine::waitIdle(std::chrono::milliseconds(0)); }, kIdle);
        // Later scans must not inherit a filter.
        writeSettings(CScanPreserveSettings{});
        kv::test::noDrives();
        engine::setProgressInterval(std::chrono::milliseconds(50));
    }

    void mapDrive(const Sector& boot) {
        const fs::path image = folder_.path() / "drive.img";
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(boot.data()), boot.size());
        const std::string rest(7 * 512, '\0');
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        out.close();
        ::setenv("KELVANE_DRIVES", ("E=" + image.string()).c_str(), 1);
    }

    void writeSettings(const CScanPreserveSettings& settings) {
        const std::vector<uint8_t> bytes = storeScanSettings(settings);
        std::ofstream out(folder_.path() / "KVSettings.dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    bool pumpUntilDone() { return window.pumpUntil([&] { return window.count(WM_JOB_DONE) >= 1; }); }

    std::vector<unsigned> messageIds() const {
        std::vector<unsigned> ids;
        for (const Message& m : window.messages()) ids.push_back(m.message);
        return ids;
    }
    std::vector<std::string> foundNames() const {
        std::vector<std::string> names;
        for (const Message& m : window.messages())
            if (m.message == WM_FOUND_ITEM) names.push_back(record<FindFileStruct>(m.lParam)->csFileName);
        return names;
    }

    TempFolder folder_{"kv_scan_jobs"};
    ProgramFolder program_{folder_.path().string()};
    FakePlugIn fat32_{"scan", "fsfat32"};
    FakePlugIn fat12_{"scan", "fsfat12"};
    FakePlugIn ntfs_{"scan", "fsntfs"};
    RecordingWindow window;
};

TEST_F(ScanJobTest, AFat32DeletedFileScanReportsInOrderAndHandsOverItsArray) {
    ASSERT_TRUE(fat32_.loaded());
    mapDrive(bootSector(70000));
    EXPECT_EQ(KV_ScanForDeletedFiles(window.handle(), "", 'E', ""), 0);
    ASSERT_TRUE(pumpUntilDone());
    ASSERT_TRUE(engine::waitIdle(kIdle));
    const auto& m = window.messages();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[0], (Message{WM_SCAN_PROGRESS, kFsFat32, kProgressBootSector}));
    EXPECT_EQ(m[1], (Message{WM_SCAN_RANGE, kRangeFat, 42}));
    EXPECT_EQ(m[2], (Message{WM_SCAN_PROGRESS, 1, 0}));
    EXPECT_EQ(foundNames(), (std::vector<std::string>{"PHOTO.JPG", "NOTES.TXT", "DOCS"}));
    EXPECT_EQ(m[6].message, WM_SCAN_RESULTS);
    EXPECT_EQ(m[6].wParam, 2u);
    EXPECT_EQ(m[7], (Message{WM_JOB_DONE, kJobScan, 0}));
    EXPECT_EQ(CSalvorApp::instance().results().fat()->at(1).csFileName, "B.TXT");
    // The found file with a start cluster was estimated through the scan's own plug-in.
    EXPECT_EQ(fat32_.log(), "InitialisePlugInD(E);ScanDrive;CheckCrossLinks(9,PHOTO.JPG);DeInitializePlugIn;");
    EXPECT_EQ(record<FindFileStruct>(m[3].lParam)->iCondition, 77);
}

TEST_F(ScanJobTest, TheScanFilterDropsSingleFilesButNeverFolders) {
    ASSERT_TRUE(fat32_.loaded());
    CScanPreserveSettings jpegOnly;
    jpegOnly.iFilterKind = 2;
    jpegOnly.lstNamePatterns = {"*.JPG"};
    writeSettings(jpegOnly);
    mapDrive(bootSector(70000));
    KV_ScanForDeletedFiles(window.handle(), "", 'E', "");
    ASSERT_TRUE(pumpUntilDone());
    EXPECT_EQ(foundNames(), (std::vector<std::string>{"PHOTO.JPG", "DOCS"}));
}

// A FAT12 boot sector without FAT data holds no directory tree to list: the deleted-file scan could not run,
// as the quick scan of it cannot, and nothing is carved in its place (the deep scan carves such a drive).
TEST_F(ScanJobTest, AFat12VolumeWithoutFatDataHasNothingToListAndTheScanCouldNotRun) {
    ASSERT_TRUE(fat12_.loaded());
    mapDrive(bootSector(2000, 0));
    KV_ScanForDeletedFiles(window.handle(), "", 'E', "");
    ASSERT_TRUE(pumpUntilDone());
    ASSERT_TRUE(engine::waitIdle(kIdle));
    EXPECT_EQ(fat12_.log(), "");
    EXPECT_EQ(window.count(WM_CARVE_RESULTS), 0u);
    EXPECT_EQ(window.count(WM_SCAN_RESULTS), 0u);
    EXPECT_EQ(window.messages().back(), (Message{WM_JOB_DONE, kJobScan, kWrongFileSystem}));
}

TEST_F(ScanJobTest, AnNtfsDriveReportsThroughItsOwnCallback) {
    ASSERT_TRUE(ntfs_.loaded());
    mapDrive(bootSector(70000, 1, "NTFS    "));
    KV_ScanForDeletedFiles(window.handle(), "", 'E', "");
    ASSERT_TRUE(pumpUntilDone());
    ASSERT_TRUE(engine::waitIdle(kIdle));
    EXPECT_EQ(messageIds(), (std::vector<unsigned>{WM_SCAN_RANGE, WM_FILE_COUNT, WM_SCAN_RESULTS, WM_JOB_DONE}));
    EXPECT_EQ(window.messages()[0], (Message{WM_SCAN_RANGE, kRangeNtfs, 1000}));
    EXPECT_EQ(ntfs_.log(), "InitialisePlugInDU(E);ScanDrive;left 0;DeInitializePlugIn;");
    EXPECT_EQ(CSalvorApp::instance().results().ntfs()->size(), 2u);
}

TEST_F(ScanJobTest, TheSynchronousScanDriveAnswersLikeItsJob) {
    mapDrive(bootSector(70000, 1, "EXFAT   "));
    EXPECT_EQ(ScanDrive('E', ""), kPluginMissing);  // there is no exFAT plug-in
    EXPECT_EQ(ScanDrive('Q', ""), kDeviceGone);      // an unmapped letter: the detection's error
    EXPECT_EQ(ScanDrive(' ', ("/" + std::string(5000, 'a')).c_str()), kPathTooLong);
    platform::pumpMessages();
    EXPECT_TRUE(window.messages().empty());
}

TEST_F(ScanJobTest, ADeepScanCoalescesItsStepsAndEndsOnTheLastOne) {
    ASSERT_TRUE(fat32_.loaded());
    engine::setProgressInterval(std::chrono::milliseconds(50));
    mapDrive(bootSector(70000));
    EXPECT_EQ(KV_ScanSector('E', window.handle()), 0);
    ASSERT_TRUE(pumpUntilDone());
    ASSERT_TRUE(engine::waitIdle(kIdle));
    const auto& m = window.messages();
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m.front(), (Message{WM_SCAN_PROGRESS, kFsFat32, kProgressFsType}));
    EXPECT_EQ(m[1], (Message{WM_SCAN_RANGE, kRangeFat, 100}));
    size_t steps = 0;
    uint64_t lastStep = 0;
    size_t results = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i].message == WM_SCAN_PROGRESS && m[i].lParam == 0) {
            ++steps;
            lastStep = m[i].wParam;
            EXPECT_EQ(results, 0u) << "a step after the results";
        }
        if (m[i].message == WM_CARVE_RESULTS) results = i;
    }
    EXPECT_LT(steps, 100u);       // the hundred steps came far faster than a window needs them
    EXPECT_EQ(lastStep, 100u);    // and the bar still ends where the carving ended
    EXPECT_EQ(m[results].wParam, 3u);
    EXPECT_EQ(m.back(), (Message{WM_JOB_DONE, kJobCarveOrQuick, 0}));
    EXPECT_EQ(record<CarvedFile>(m[results].lParam)[2].name, "E\\3.ZIP");
}

TEST_F(ScanJobTest, ADeepScanWhosePlugInCannotCarveEndsWithoutResults) {
    ASSERT_TRUE(fat32_.loaded());
    fat32_.configure(kNotDone);
    mapDrive(bootSector(70000));
    EXPECT_EQ(SectorScan('E', window.handle()), kNotDone);
    EXPECT_EQ(window.messages(), (std::vector<Message>{{WM_SCAN_PROGRESS, kFsFat32, kProgressFsType}}));
}

// No plug-in reads exFAT: its drive is carved whole from its raw sectors by fsfat32, as a drive whose boot
// sector is refused.
TEST_F(ScanJobTest, CarvingAnExfatDriveAnnouncesTheTypeAndCarvesTheRawDriveWithFsfat32) {
    ASSERT_TRUE(fat32_.loaded());
    mapDrive(bootSector(70000, 1, "EXFAT   "));
    EXPECT_EQ(SectorScan('E', window.handle()), kOk);
    ASSERT_FALSE(window.messages().empty());
    EXPECT_EQ(window.messages().front(), (Message{WM_SCAN_PROGRESS, kFsExfat, kProgressFsType}));
    EXPECT_EQ(window.count(WM_CARVE_RESULTS), 1u);
    EXPECT_NE(fat32_.log().find("SectorScan(E)"), std::string::npos) << fat32_.log();
}

TEST_F(ScanJobTest, APhysicalDiskIsCarvedByFsfat32AndWithoutItAnswers100) {
    ASSERT_TRUE(fat32_.loaded());
    EXPECT_EQ(engine::PhysicalDriveRecovery(1, 512, 2048, window.handle(), "Disk 1", 63), kOk);
    EXPECT_EQ(fat32_.log(), "PhysicalSectorScan(1);");
    ASSERT_EQ(window.count(WM_CARVE_RESULTS), 1u);
    EXPECT_EQ(CSalvorApp::instance().results().carved()->at(0).name, "Disk 1\\1.JPEG");

    ProgramFolder empty("empty");
    RecordingWindow other;
    EXPECT_EQ(engine::PhysicalDriveRecovery(1, 512, 2048, other.handle(), "Disk 1", 63), kPluginMissing);
    EXPECT_TRUE(other.messages().empty());
}

TEST_F(ScanJobTest, StoppingAQuickScanReachesItsPlugInAndTheResultsStillArrive) {
    ASSERT_TRUE(fat32_.loaded());
    mapDrive(bootSector(70000));
    EXPECT_EQ(KV_QuickScan('E', window.handle()), 0);
    ASSERT_TRUE(window.pumpUntil([&] { return window.count(WM_SCAN_RANGE) >= 1; }));
    EXPECT_EQ(KV_PauseQuickScan('E', kPause), 0);
    EXPECT_EQ(KV_PauseQuickScan('E', kStop), 0);
    ASSERT_TRUE(pumpUntilDone());
    ASSERT_TRUE(engine::waitIdle(kIdle));
    EXPECT_EQ(fat32_.log(), "QuickScan(E);PauseQuickScan(1);PauseQuickScan(2);");
    EXPECT_EQ(messageIds(), (std::vector<unsigned>{WM_SCAN_PROGRESS, WM_SCAN_RANGE, WM_SCAN_PROGRESS,
                                                   WM_QUICK_RESULTS, WM_JOB_DONE}));
    EXPECT_EQ(window.messages()[0], (Message{WM_SCAN_PROGRESS, kFsFat32, kProgressFsType}));
    EXPECT_EQ(window.messages()[2], (Message{WM_SCAN_PROGRESS, kQuickStepTag, 1}));
    EXPECT_EQ(window.messages()[3].wParam, 3u);
    EXPECT_EQ(CSalvorApp::instance().results().quick()->at(0).name, "FILE0.TXT");
}

TEST_F(ScanJobTest, AQuickScanOfAnExfatDriveRunsNoPlugInAndAnswers100) {
    mapDrive(bootSector(70000, 1, "EXFAT   "));
    // Never the last error (5, the type found), which would read as access denied.
    EXPECT_EQ(engine::QuickScanDrive('E', window.handle()), kPluginMissing);
    EXPECT_EQ(window.messages(), (std::vector<Message>{{WM_SCAN_PROGRESS, kFsExfat, kProgressFsType}}));
    EXPECT_EQ(fat32_.log(), "");
}

TEST_F(ScanJobTest, APreviewGoesThroughThePlugInOfItsDrive) {
    ASSERT_TRUE(fat32_.loaded());
    mapDrive(bootSector(70000));
    std::vector<int> widths;
    window.onMessage = [&](const Message& m) {
        if (m.message == WM_PREVIEW_INFO) widths.push_back(record<PreviewResult>(m.lParam)->width);
    };
    EXPECT_EQ(KV_RawFilePreview(9, "/tmp/x.cr2", 0, 1, 'E', "", 1000, 0, window.handle()), kPreviewJpeg);
    // '*' is a file carved from a physical disk: always fsfat32, though '*' is no drive.
    EXPECT_EQ(KV_RawFilePreview(77, "/tmp/x.cr2", 0, 0, '*', "", 1000, 1, window.handle()), kPreviewJpeg);
    EXPECT_EQ(fat32_.log(), "RawFilePreview(9,E);RawFilePreview(77,*);");
    EXPECT_EQ(widths, (std::vector<int>{640, 640}));

    EXPECT_EQ(KV_RawFilePreview(9, "/tmp/x.cr2", 0, 1, 'Q', "", 1000, 0, window.handle()), kPluginMissing);
    EXPECT_EQ(window.count(WM_PREVIEW_INFO), 2u);

    // A wiped boot sector (FAT12 without sizes, which fsfat12 refuses with a message) is previewed raw by
    // fsfat32; fsfat12 is not asked.
    mapDrive(Sector{});
    EXPECT_EQ(KV_RawFilePreview(5, "/tmp/x.cr2", 0, 0, 'E', "", 1000, 0, window.handle()), kPreviewJpeg);
    EXPECT_EQ(fat32_.log(), "RawFilePreview(9,E);RawFilePreview(77,*);RawFilePreview(5,E);");
    EXPECT_EQ(fat12_.log(), "");
}

}  // namespace
}  // namespace kv::test
