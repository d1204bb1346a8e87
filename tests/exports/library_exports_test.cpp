// What each shipped library exports: its dynamic symbols, read from the built file with nm, are exactly the
// entry points its interface names (the KV_EXPORT declarations of its header, or the plug-in export list),
// no internal C++ symbol and no std:: template instantiation beside them. One row per library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kelvane/plugin_api.h"

namespace kv::test {
namespace {

std::set<std::string> declaredExports(const std::string& header);

// The names each file-system plug-in exports: the rows of the plug-in export list, less those that only
// another plug-in has.
std::set<std::string> pluginExports(std::initializer_list<const char*> otherPluginsOnly) {
    std::set<std::string> names = {
#define KV_NAME_OF(name, slot, result, parameters) #name,
        KV_PLUGIN_EXPORTS(KV_NAME_OF)
#undef KV_NAME_OF
    };
    for (const char* name : otherPluginsOnly) names.erase(name);
    return names;
}

constexpr std::initializer_list<const char*> kNotInFat16Or12 = {
    "InitialisePlugInDU", "NTFSGetNumMFTRecords", "RecoverUnicodeForPreview", "InitialisePlugInPhy",
    "DeInitialisePlugInPhy", "PhysicalSectorScan", "PhysicalDriveRecover", "InitRawPreview", "RawPreviewRecovers",
    "GetNumRootDirEntries"};

struct Library {
    const char* file;                   // in the program folder
    std::set<std::string> (*names)();   // the entry points its interface names
    size_t count;                       // how many that interface has
};

const Library kLibraries[] = {
    {"libsalvor.so", [] { return declaredExports("engine/include/salvor/salvor.h"); }, 48},
    // blockrw's 14 sector-access entry points and the two it adds: GetSectorSize and GetMediumSize.
    {"blockrw.so", [] { return declaredExports("include/kelvane/blockrw.h"); }, 16},
    {"fsfat32.so",
     [] { return pluginExports({"InitialisePlugInDU", "NTFSGetNumMFTRecords", "RecoverUnicodeForPreview"}); }, 25},
    // fsfat16 and fsfat12: every plug-in's 18 names, none of fsfat32's physical-disk and raw-preview seven.
    {"fsfat16.so", [] { return pluginExports(kNotInFat16Or12); }, 18},
    {"fsfat12.so", [] { return pluginExports(kNotInFat16Or12); }, 18},
    // fsntfs: every plug-in's names less the FAT ones and fsfat32's seven, plus RecoverForPreviewNTFS.
    {"fsntfs.so",
     [] {
         auto names = pluginExports({"RecoverFile", "CheckFileInFAT", "GetClusterChain", "InitialisePlugInPhy",
                                     "DeInitialisePlugInPhy", "PhysicalSectorScan", "PhysicalDriveRecover",
                                     "InitRawPreview", "RawPreviewRecovers", "GetNumRootDirEntries"});
         names.insert("RecoverForPreviewNTFS");
         return names;
     },
     19},
};

void PrintTo(const Library& library, std::ostream* out) { *out << library.file; }

std::string envPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The names a header declares with KV_EXPORT (the path below the source tree).
std::set<std::string> declaredExports(const std::string& header) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + header);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // KV_EXPORT, the result type (with pointer marks), then the name and its opening parenthesis.
    static const std::regex declaration(R"(KV_EXPORT\s+[\w:\s*&]*?\b(\w+)\s*\()");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// The defined symbols of the library's dynamic symbol table (undefined ones are what it imports).
bool dynamicSymbols(const std::string& libraryPath, std::set<std::string>& names) {
    const std::string command = "nm -D --defined-only --format=posix '" + libraryPath + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string name;
        std::string kind;
        // A named version node is an absolute symbol (A), not an entry point.
        if (fields >> name >> kind && kind != "A") names.insert(name);
    }
    return ::pclose(pipe.release()) == 0;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "\n  " + name;
    return text;
}

class LibraryExports : public ::testing::TestWithParam<Library> {};

TEST_P(LibraryExports, AreExactlyTheNamedEntryPoints) {
    const Library& library = GetParam();
    const std::set<std::string> declared = library.names();
    ASSERT_EQ(declared.size(), library.count) << library.file << "'s interface names:" << listed(declared);

    std::set<std::string> exported;
    const std::string path = envPath("KELVANE_PROGRAM_DIR") + "/" + library.file;
    ASSERT_TRUE(dynamicSymbols(path, exported)) << "nm could not read " << path;
    std::set<std::string> extra;
    std::set<std::string> missing;
    std::set_difference(exported.begin(), exported.end(), declared.begin(), declared.end(),
                        std::inserter(extra, extra.end()));
    std::set_difference(declared.begin(), declared.end(), exported.begin(), exported.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_TRUE(extra.empty()) << library.file << " also exports:" << listed(extra);
    EXPECT_TRUE(missing.empty()) << library.file << " lacks:" << listed(missing);
}

INSTANTIATE_TEST_SUITE_P(Shipped, LibraryExports, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<Library>& row) {
                             std::string name = row.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

}  // namespace
}  // namespace kv::test
