// The program folder and loading libraries by name from it.
#include <gtest/gtest.h>

#include "platform/library.h"
#include "platform_test_util.h"

namespace kv::platform {
namespace {

using test::ScopedEnv;

TEST(Library, ProgramDirFollowsTheVariableOrTheExecutable) {
    {
        ScopedEnv dir("KELVANE_PROGRAM_DIR", "/opt/kelvane");
        // With the variable set, programDir returns its value as it stands.
        EXPECT_EQ(programDir(), "/opt/kelvane");
    }
    // With the variable removed, the folder is taken from the executable instead: an absolute path
    // without a trailing slash.
    ScopedEnv dir("KELVANE_PROGRAM_DIR", std::nullopt);
    const std::string folder = programDir();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    EXPECT_NE(folder.back(), '/');
}

TEST(Library, LoadsByNameFromTheProgramFolder) {
    // Pointing the variable at the test library folder makes load look there.
    ScopedEnv dir("KELVANE_PROGRAM_DIR", KV_TEST_LIBRARY_DIR);
    const auto library = Library::load("kvplatform_loadable");
    ASSERT_TRUE(library);
    // get returns the looked-up symbol as the given function type; symbol gives null for a name
    // the library lacks.
    const auto answer = library->get<int (*)()>("KvLoadableAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library->symbol("NoSuchSymbol"), nullptr);
}

TEST(Library, MissingOrPathLikeNamesFail) {
    ScopedEnv dir("KELVANE_PROGRAM_DIR", KV_TEST_LIBRARY_DIR);
    EXPECT_FALSE(Library::load("no_such_library"));
    // A name carrying a relative path is refused, as are unknown and empty names.
    EXPECT_FALSE(Library::load("../platform-lib/kvplatform_loadable"));
    EXPECT_FALSE(Library::load(""));
}

}  // namespace
}  // namespace kv::platform
