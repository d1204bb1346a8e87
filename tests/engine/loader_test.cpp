// Loading the plug-ins by name: 0 with the full export set, 100 for a missing library or a missing export.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "kelvane/codes.h"
#include "plugins.h"

namespace kv::test {
namespace {

struct LoaderCase {
    const char* folder;
    int fsType;
    int full;   // LoadPlugIn
    int quick;  // LoadQuickScanPlugIn
};

void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.folder; }

class LoaderTest : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderTest, AnswersTheLoaderCode) {
    const LoaderCase& c = GetParam();
    ProgramFolder folder(c.folder);
    engine::PlugInHandle full;
    EXPECT_EQ(engine::LoadPlugIn(c.fsType, full), c.full);
    EXPECT_EQ(full != nullptr, c.full == kOk);
    engine::PlugInHandle quick;
    EXPECT_EQ(engine::LoadQuickScanPlugIn(c.fsType, quick), c.quick);
    EXPECT_EQ(quick != nullptr, c.quick == kOk);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LoaderTest,
    ::testing::Values(
        LoaderCase{"full", kFsFat12, kOk, kOk}, LoaderCase{"full", kFsFat16, kOk, kOk},
        LoaderCase{"full", kFsFat32, kOk, kOk}, LoaderCase{"full", kFsNtfs, kOk, kOk},
        // exFAT's library is not part of the system; types outside 1 to 5 name no library.
        LoaderCase{"full", kFsExfat, kPluginMissing, kPluginMissing}, LoaderCase{"full", 0, kPluginMissing, kPluginMissing},
        LoaderCase{"full", 6, kPluginMissing, kPluginMissing}, LoaderCase{"full", -1, kPluginMissing, kPluginMissing},
        LoaderCase{"empty", kFsFat32, kPluginMissing, kPluginMissing},
        LoaderCase{"no-InitialisePlugInD", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-InitialisePlugInI", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-DeInitializePlugIn", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-ScanDrive", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-CheckFileInFAT", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-CheckCrossLinks", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-RecoverFile", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-SectorScan", kFsFat32, kPluginMissing, kOk},
        LoaderCase{"no-RecoverFromKnownCluster", kFsFat32, kPluginMissing, kOk},
        // The quick-scan exports are optional for both loaders: the callers test the slots.
        LoaderCase{"no-QuickScan", kFsFat32, kOk, kOk},
        LoaderCase{"no-InitialisePlugInDU", kFsNtfs, kPluginMissing, kOk}),
    [](const ::testing::TestParamInfo<LoaderCase>& param) {
        std::string name = std::string(param.param.folder) + "_type" + std::to_string(param.param.fsType + 1);
        for (char& ch : name) if (ch == '-') ch = '_';
        return name;
    });

TEST(LoaderBinding, BindsTheExportsByNameAndLeavesMissingOnesEmpty) {
    ProgramFolder folder("no-QuickScan");
    engine::PlugInHandle p;
    ASSERT_EQ(engine::LoadQuickScanPlugIn(kFsFat32, p), kOk);
    EXPECT_EQ(p->name, "fsfat32");
    EXPECT_EQ(p->quickScan, nullptr);
    EXPECT_NE(p->pauseQuickScan, nullptr);
    EXPECT_NE(p->scanDrive, nullptr);
    // The NTFS fake has no FAT-only exports and still loads for NTFS.
    ProgramFolder ntfs("full");
    engine::PlugInHandle n;
    ASSERT_EQ(engine::LoadPlugIn(kFsNtfs, n), kOk);
    EXPECT_EQ(n->checkFileInFAT, nullptr);
    EXPECT_NE(n->initialisePlugInDU, nullptr);
}

}  // namespace
}  // namespace kv::test
