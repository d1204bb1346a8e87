// The headless save of found items through the recovery exports, against scripted plug-ins.
#include <gtest/gtest.h>

#include "kelvane/codes.h"
#include "recover_test_util.h"
#include "salvor/save_found.h"

namespace kv::test {
namespace {

class SaveFound : public ::testing::Test {
protected:
    TempFolder folder_{"kv_save_found"};
};

// An item of no bytes is made an empty file by the save itself, whatever its plug-in answers for size 0
// (a FAT plug-in refuses it with 101, NTFS answers 0 and leaves the target as it was): in a fresh folder,
// at the next free name beside a taken one (which stays as it is), and over a taken one the user replaces.
TEST_F(SaveFound, AnEmptyItemIsSavedAsAnEmptyFileByTheSaveItself) {
    RecoverPrograms programs({"fsfat32", "fsntfs"});
    struct Row {
        const char* what;
        int fsType;
        const char* module;
        int answer;
        bool taken;
        platform::WhenTaken whenTaken;
        const char* savedAs;
    };
    using platform::WhenTaken;
    const Row rows[] = {
        {"FAT, a fresh folder", kFsFat32, "fsfat32", kTargetNotOpened, false, WhenTaken::NextFreeName, "EMPTY.TXT"},
        {"FAT, a taken name", kFsFat32, "fsfat32", kTargetNotOpened, true, WhenTaken::NextFreeName, "EMPTY (2).TXT"},
        {"FAT, replace", kFsFat32, "fsfat32", kTargetNotOpened, true, WhenTaken::Replace, "EMPTY.TXT"},
        {"NTFS, replace", kFsNtfs, "fsntfs", 0, true, WhenTaken::Replace, "EMPTY.TXT"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedPlugIn plugIn(row.module);
        plugIn.answer("RecoverForPreview", row.answer);
        FindFileStruct file;
        file.csFilePath = "E\\Notes\\";
        file.csFileName = "EMPTY.TXT";
        file.ulStartClustNo = 0;
        file.cDriveLetter = 'E';
        const fs::path save = folder_.path() / ("save" + std::to_string(index++));
        const fs::path folder = fs::weakly_canonical(save) / "E" / "Notes";
        if (row.taken) {
            fs::create_directories(folder);
            writeFile(folder / "EMPTY.TXT", {1, 2, 3});
        }
        std::string target;
        EXPECT_EQ(engine::SaveDeletedFile(file, row.fsType, save.string(), &target, row.whenTaken), 0);
        EXPECT_EQ(target, (folder / row.savedAs).string());
        EXPECT_TRUE(fs::is_regular_file(target));
        EXPECT_EQ(fs::file_size(target), 0u);
        if (row.taken && row.whenTaken == WhenTaken::NextFreeName) {
            EXPECT_EQ(fs::file_size(folder / "EMPTY.TXT"), 3u);
        }
        EXPECT_EQ(plugIn.log(), "") << "the plug-in is not asked to copy nothing";
    }
}

}  // namespace
}  // namespace kv::test
