// The settings file: "TRUE" only checks, section and key names match without case, a missing file or key
// reads as the defaults, and the file is found beside the program before the configuration folder.
#include "forms/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kv::gui {
namespace {

struct FilterCase {
    const char* value;
    bool checked;
};

class FilterValues : public ::testing::TestWithParam<FilterCase> {};

// The same text is written for both FILTER and JPEG, so settings.filter and fileFilter[1] are held
// to one rule: only "TRUE" checks, so "true", "True", "1" and "yes" stay unchecked, and "TRUE "
// with a trailing space is still expected to check.
TEST_P(FilterValues, OnlyTheExactTextTrueChecks) {
    const IniFile file = IniFile::parse(std::string("[FILTEROPTION]\nFILTER=") + GetParam().value + "\nJPEG=" + GetParam().value + "\n");
    const SaveSettings settings = readSaveSettings(file);
    EXPECT_EQ(settings.filter, GetParam().checked);
    EXPECT_EQ(settings.fileFilter[1], GetParam().checked);
    EXPECT_FALSE(settings.fileFilter[0]);  // EXE is missing: unchecked
}

// Each FilterCase becomes its own test instance. The empty value shows that a key with nothing
// after '=' reads as unchecked.
INSTANTIATE_TEST_SUITE_P(Settings, FilterValues,
                         ::testing::Values(FilterCase{"TRUE", true}, FilterCase{"true", false}, FilterCase{"True", false},
                                           FilterCase{"1", false}, FilterCase{"yes", false}, FilterCase{"FALSE", false},
                                           FilterCase{"", false}, FilterCase{"TRUE ", true}));

// The file has CRLF line ends, spaces around '=' and section and key names in mixed case. The
// folder keeps its inner space and the prefix keeps its case, and "bmp" is expected to land in
// fileFilter[4].
TEST(SettingsFile, SectionAndKeyNamesMatchWithoutCaseValuesKeepTheirs) {
    const IniFile file = IniFile::parse("[saveOptions]\r\nSaveFolder = /home/me/Recovered Photos\r\npreFIX=Img_\r\n"
                                        "[FilterOption]\r\nbmp=TRUE\r\n");
    const SaveSettings settings = readSaveSettings(file);
    EXPECT_EQ(settings.saveFolder, "/home/me/Recovered Photos");
    EXPECT_EQ(settings.prefix, "Img_");
    EXPECT_TRUE(settings.fileFilter[4]);
}

// A path that does not exist yields the defaults: empty folder and prefix, filter off. A file
// whose SAVEOPTIONS lacks PREFIX also leaves the prefix empty.
TEST(SettingsFile, MissingFileAndMissingPrefixGiveEmptyTexts) {
    const SaveSettings missing = loadSaveSettings("/nonexistent/kelvane.INI");
    EXPECT_EQ(missing.saveFolder, "");
    EXPECT_EQ(missing.prefix, "");  // not the form's "Recovered_"
    EXPECT_FALSE(missing.filter);
    const SaveSettings noPrefix = readSaveSettings(IniFile::parse("[SAVEOPTIONS]\nSAVEFOLDER=/tmp\n"));
    EXPECT_EQ(noPrefix.prefix, "");
}

// The key before any section header is ignored, and so are the ';' line and the line without '='.
// The duplicate "prefix" differs only in case, so it counts as the same key and the earlier value
// is kept. An unknown section returns the fallback passed to read.
TEST(SettingsFile, LinesOutsideSectionsAndCommentsAreIgnoredAndTheFirstKeyWins) {
    const IniFile file = IniFile::parse("PREFIX=stray\n; comment\n[SAVEOPTIONS]\nPREFIX=first\nprefix=second\nnoequals\n");
    EXPECT_EQ(file.read("SAVEOPTIONS", "PREFIX", "x"), "first");
    EXPECT_EQ(file.read("OTHER", "PREFIX", "fallback"), "fallback");
}

// Settings are stored and then reloaded from a folder named with the process id, so concurrent
// test runs do not share a file. The folder is removed at the end.
TEST(SettingsFile, WrittenSettingsReadBack) {
    const auto dir = std::filesystem::temp_directory_path() / ("kv_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "kelvane.INI").string();
    SaveSettings settings;
    settings.saveFolder = "/media/out";
    settings.prefix = "R_";
    settings.filter = true;
    settings.fileFilter = {true, false, true, false, true};
    ASSERT_TRUE(storeSaveSettings(path, settings));
    const SaveSettings back = loadSaveSettings(path);
    EXPECT_EQ(back.saveFolder, settings.saveFolder);
    EXPECT_EQ(back.prefix, settings.prefix);
    EXPECT_EQ(back.filter, settings.filter);
    EXPECT_EQ(back.fileFilter, settings.fileFilter);
    std::filesystem::remove_all(dir);
}

TEST(SettingsFile, FoundBesideTheProgramFirstThenInTheConfigurationFolder) {
    const auto dir = std::filesystem::temp_directory_path() / ("kv_inipath_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "bin");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // With XDG_CONFIG_HOME pointed into the temp folder and nothing in bin yet, the path is
    // expected under config/kelvane. Once kelvane.INI exists in bin, that file is chosen instead.
    EXPECT_EQ(settingsFilePath((dir / "bin").string(), "kelvane"), (dir / "config" / "kelvane" / "kelvane.INI").string());
    std::ofstream((dir / "bin" / "kelvane.INI").string()) << "[SAVEOPTIONS]\n";
    EXPECT_EQ(settingsFilePath((dir / "bin").string(), "kelvane"), (dir / "bin" / "kelvane.INI").string());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv::gui
