// Loading the plug-ins by name: 0 with the full export set, 100 for a missing library or a missing export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "engine_test_util.h"
#include "kelvane/codes.h"
#include "platform/library.h"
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

// A save loads the plug-in for every file it saves; the module is loaded once and stays loaded, and every
// load answers the same binding.
TEST(LoaderBinding, APlugInLoadedOnceStaysLoadedForTheProcess) {
    ProgramFolder folder("full");
    const std::string path = platform::programDir() + "/fsfat32.so";
    engine::PlugInHandle first;
    ASSERT_EQ(engine::LoadPlugIn(kFsFat32, first), kOk);
    const engine::PlugIn* binding = first.get();
    EXPECT_EQ(first->fsType, kFsFat32);
    first.reset();
    void* stillLoaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(stillLoaded, nullptr) << "released bindings unloaded the module";
    dlclose(stillLoaded);
    engine::PlugInHandle again;
    ASSERT_EQ(engine::LoadQuickScanPlugIn(kFsFat32, again), kOk);
    EXPECT_EQ(again.get(), binding);
    // Another program folder is another library, bound on its own.
    ProgramFolder other("no-QuickScan");
    engine::PlugInHandle elsewhere;
    ASSERT_EQ(engine::LoadQuickScanPlugIn(kFsFat32, elsewhere), kOk);
    EXPECT_NE(elsewhere.get(), binding);
    EXPECT_EQ(elsewhere->quickScan, nullptr);
}

// Every row of the export list has a slot that binding fills: the real fsfat32 leaves only the NTFS rows null.
TEST(LoaderBinding, EveryNameOfTheExportListFillsItsSlot) {
    ProgramFolder folder(KV_BIN_DIR);
    engine::PlugInHandle fat;
    ASSERT_EQ(engine::LoadPlugIn(kFsFat32, fat), kOk);
    const std::set<std::string> ntfsOnly = {"InitialisePlugInDU", "NTFSGetNumMFTRecords", "RecoverUnicodeForPreview"};
    size_t index = 0;
#define KV_CHECK_SLOT(name, slot, result, parameters)                                                        \
    EXPECT_EQ(fat->slot != nullptr, ntfsOnly.count(#name) == 0) << #name;                                    \
    EXPECT_STREQ(plugin::kExportNames[index++], #name);
    KV_PLUGIN_EXPORTS(KV_CHECK_SLOT)
#undef KV_CHECK_SLOT
    EXPECT_EQ(index, std::size(plugin::kExportNames));
}

}  // namespace
}  // namespace kv::test
