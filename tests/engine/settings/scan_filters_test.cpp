// The scan filters in force: loaded from the program folder, kept when a file is missing or cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan_filters.h"
#include "scan_settings.h"

namespace kv::engine {
namespace {

namespace fs = std::filesystem;

class ScanFiltersInForce : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the string must be a writable buffer; a null
        // return means no folder was made, and the ASSERT then ends SetUp before any test body
        // runs.
        std::string templ = (fs::temp_directory_path() / "kv-filters-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        // Whether the variable existed is kept apart from its value, so TearDown can unset it
        // again instead of leaving an empty value behind.
        const char* old = std::getenv("KELVANE_PROGRAM_DIR");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        ::setenv("KELVANE_PROGRAM_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            ::setenv("KELVANE_PROGRAM_DIR", old_.c_str(), 1);
        else
            ::unsetenv("KELVANE_PROGRAM_DIR");
        fs::remove_all(folder_);
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next load reads them.
    void writeFile(const char* name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string folder_;
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(ScanFiltersInForce, LoadsKeepsAndFilters) {
    CScanPreserveSettings names;
    names.iFilterKind = 2;
    names.lstNamePatterns = {"*.JPG"};
    writeFile(kSettingsFileName, storeScanSettings(names));
    // LoadScanSettings reads the file from the folder named by KELVANE_PROGRAM_DIR into the
    // settings in force, which scanSettings() then returns.
    LoadScanSettings();
    EXPECT_EQ(scanSettings().iFilterKind, 2);

    FindFileStruct file;
    file.csFileName = "_MG_0001.JPG";
    EXPECT_TRUE(PassesScanFilter(file));
    file.csFileName = "NOTES.TXT";
    EXPECT_FALSE(PassesScanFilter(file));
    // With bTypeOfFile set to 1, the same name that just failed now passes: such entries are let
    // through whatever the patterns say.
    file.bTypeOfFile = 1;
    EXPECT_TRUE(PassesScanFilter(file));

    // A missing file keeps what is in force; a cut one changes what it reached.
    fs::remove(folder_ + "/" + kSettingsFileName);
    LoadScanSettings();
    EXPECT_EQ(scanSettings().iFilterKind, 2);
    std::vector<uint8_t> cut = storeScanSettings(CScanPreserveSettings{});
    // The cut keeps the 8-byte header and the first 32-bit field. Filter kind 0 is read from it
    // and replaces 2, but loading stops there, so the pattern list from the earlier load is still
    // in force.
    cut.resize(8 + 4);  // the header and the filter kind only
    writeFile(kSettingsFileName, cut);
    LoadScanSettings();
    EXPECT_EQ(scanSettings().iFilterKind, 0);
    EXPECT_EQ(scanSettings().lstNamePatterns.size(), 1u);

    std::vector<uint8_t> typeFile(kTypeListMagic, kTypeListMagic + kTypeListMagicSize);
    std::vector<uint8_t> record(FileTypeRecord::kSize, 0);
    record[0] = 1;
    std::memcpy(record.data() + 4, "GIF", 4);
    typeFile.insert(typeFile.end(), record.begin(), record.end());
    writeFile(kTypeListFileName, typeFile);
    LoadTypeList();
    ASSERT_EQ(typeList().size(), 1u);
    fs::remove(folder_ + "/" + kTypeListFileName);
    // Unlike the settings, a missing type list file empties the list in force.
    LoadTypeList();
    EXPECT_TRUE(typeList().empty());
}

}  // namespace
}  // namespace kv::engine
