// fsfat32.so as the engine sees it: loaded by name from the program folder, bound by export name.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/report_recorder.h"
#include "test_host.h"

namespace kv {
namespace {

using test::ReportRecorder;

// Each test loads its own handle to fsfat32 after clearing the shared ReportRecorder, so results
// and reports seen in a test come only from that test.
class Fsfat32Module : public ::testing::Test {
protected:
    void SetUp() override {
        ReportRecorder::reset();
        library = platform::Library::load("fsfat32");
        // A fatal failure in SetUp stops the test body from running, so the tests below may use
        // library without checking it.
        ASSERT_NE(library, nullptr) << "fsfat32.so not found in the program folder";
    }
    // Uses EXPECT_NE because ASSERT macros only work in functions returning void; the failure
    // message carries the export's name.
    template <typename Fn>
    Fn bind(const char* name) {
        Fn fn = library->get<Fn>(name);
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    std::unique_ptr<platform::Library> library;
};

TEST_F(Fsfat32Module, ExportsEveryNameTheEngineBinds) {
    // Checks only that each name resolves, not its signature; bind does the typed lookups.
    for (const char* name :
         {"InitialisePlugInD", "InitialisePlugInI", "InitialisePlugInP", "DeInitializePlugIn", "ScanDrive", "ScanDisk",
          "QuickScan", "PauseQuickScan", "CallPauseScan", "SectorScan", "CheckCrossLinks", "RecoverForPreview",
          "RecoverFromKnownCluster", "RecoverFilePhysical", "RawFilePreview", "RecoverFile", "CheckFileInFAT",
          "GetClusterChain", "InitialisePlugInPhy", "DeInitialisePlugInPhy", "PhysicalSectorScan",
          "PhysicalDriveRecover", "InitRawPreview", "RawPreviewRecovers", "GetNumRootDirEntries"})
        EXPECT_NE(library->symbol(name), nullptr) << name;
}

TEST_F(Fsfat32Module, SmallExportsAnswerAsTheEngineExpects) {
    EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    EXPECT_EQ(bind<plugin::CheckFileInFAT>("CheckFileInFAT")(1, 2, "x", 3, 4), 0);
    EXPECT_EQ(bind<plugin::CallPauseScan>("CallPauseScan")(5), 0);
    EXPECT_EQ(bind<plugin::CallPauseScan>("CallPauseScan")(0), 0);
    EXPECT_EQ(bind<plugin::PauseQuickScan>("PauseQuickScan")(2), 0);
    EXPECT_EQ(bind<plugin::PauseQuickScan>("PauseQuickScan")(0), 0);
    // A null report callback is refused with kInvalidParameter before any drive is touched.
    EXPECT_EQ(bind<plugin::QuickScan>("QuickScan")('E', nullptr), kInvalidParameter);
}

TEST_F(Fsfat32Module, ScansADriveThroughItsExports) {
    test::TempDir dir;
    auto image = test::FatImage::make(dir.file("card.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    // Writing then deleting the file leaves exactly one deleted entry, the single result expected
    // further down.
    ASSERT_TRUE(image->put("::/Holiday picture.jpg", std::string(2000, 'p')));
    ASSERT_TRUE(image->del("::/Holiday picture.jpg"));
    // Maps drive letter E to the image; F is left unmapped, so the next call answers kDeviceGone
    // and reports nothing.
    setenv("KELVANE_DRIVES", ("E=" + image->path()).c_str(), 1);
    EXPECT_EQ(bind<plugin::InitialisePlugInD>("InitialisePlugInD")('F', &ReportRecorder::callback), kDeviceGone);
    EXPECT_TRUE(ReportRecorder::reports.empty());
    ASSERT_EQ(bind<plugin::InitialisePlugInD>("InitialisePlugInD")('E', &ReportRecorder::callback), 0);
    EXPECT_EQ(bind<plugin::GetNumRootDirEntries>("GetNumRootDirEntries")(), 16u);
    // ScanDrive hands its finds to ReportRecorder::callback; results is checked only after
    // DeInitializePlugIn.
    EXPECT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), 0);
    EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    ASSERT_EQ(ReportRecorder::results.size(), 1u);
    EXPECT_EQ(ReportRecorder::results[0].csFileName, "Holiday picture.jpg");
    EXPECT_EQ(ReportRecorder::results[0].csFilePath, "E\\");
    EXPECT_EQ(ReportRecorder::results[0].ulTotSecOfFile, 4u);
    // Clears the drive mapping so later tests do not see E.
    kv::test::noDrives();
}

// ScanDisk is ScanDrive under a second name, in every FAT module; fsfat16 and fsfat12 preview drives only:
// '*' is a drive letter to them like any other, and there is none.
TEST(FatModules, ScanDiskIsScanDriveAndTheSmallModulesPreviewDrivesOnly) {
    for (const char* module : {"fsfat32", "fsfat16", "fsfat12"}) {
        auto library = platform::Library::load(module);
        ASSERT_NE(library, nullptr) << module;
        // Equal addresses show both names resolve to the same function.
        EXPECT_EQ(library->symbol("ScanDisk"), library->symbol("ScanDrive")) << module;
        if (std::string(module) == "fsfat32") continue;
        const auto preview = library->get<plugin::RawFilePreview>("RawFilePreview");
        ASSERT_NE(preview, nullptr);
        // With a zero in the seventh argument the preview answers 0 without looking for the drive.
        EXPECT_EQ(preview(0, "p.tmp", 0, 1, '*', 0, 0, 0, nullptr), 0) << module << ": nothing to preview";
        // An empty KELVANE_DRIVES leaves '*' unmapped, so the preview with 4096 there answers
        // kDeviceGone.
        setenv("KELVANE_DRIVES", "", 1);
        EXPECT_EQ(preview(0, "p.tmp", 0, 1, '*', 0, 4096, 0, nullptr), kDeviceGone) << module;
        kv::test::noDrives();
    }
}

}  // namespace
}  // namespace kv
