// The build's own folders for a test binary run by hand, as CTest gives them to every test process.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "test_host.h"

namespace kv::test {
namespace {

bool unset(const char* name) {
    const char* value = ::getenv(name);
    return value == nullptr || value[0] == '\0';
}

}  // namespace

void useTheBuildsFolders() {
    // An empty KELVANE_PROGRAM_DIR is no folder either: the engine would look beside the test binary, where
    // no plug-in lies, and fall back silently on what it does without one.
    if (unset("KELVANE_PROGRAM_DIR")) {
        struct stat folder {};
        if (::stat(KV_TEST_PROGRAM_DIR, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            std::fprintf(stderr,
                         "KELVANE_PROGRAM_DIR is not set, and the build's program folder %s, where the engine "
                         "loads its plug-ins from, is missing: build them, or set KELVANE_PROGRAM_DIR to a "
                         "folder that holds them\n",
                         KV_TEST_PROGRAM_DIR);
            std::exit(1);
        }
        ::setenv("KELVANE_PROGRAM_DIR", KV_TEST_PROGRAM_DIR, 1);
    }
    if (unset("KV_SOURCE_DIR")) ::setenv("KV_SOURCE_DIR", KV_TEST_SOURCE_DIR, 1);
    if (unset("KV_SAMPLES_DIR") && KV_TEST_SAMPLES_DIR[0] != '\0') ::setenv("KV_SAMPLES_DIR", KV_TEST_SAMPLES_DIR, 1);
}

}  // namespace kv::test
