// setupcheck.so: before a new installation is copied, stop while Kelvane runs or when an earlier
// installation is of the 3.x line or cannot be examined; otherwise remove the earlier installation's files.
#include <strings.h>

#include <algorithm>

#include <string>
#include <string_view>

#include "checks.h"
#include "earlier_installation.h"
#include "kelvane/setup.h"
#include "platform/registry.h"

namespace {

using namespace kv::setup;
using kv::platform::Hive;

constexpr int kOpened = 0;
constexpr int kAccessDenied = 5;
constexpr int kNotFound = 2;

// HKEY_CLASSES_ROOT stands for the user's class registrations.
constexpr char kClassesKey[] = "Software\\Classes";

// Opening the key for reading: 0, or why it did not open (5 for lack of access rights).
int openKey(KvRootKey root, const std::string& subkey) {
    switch (root) {
    case kHkeyLocalMachine:
        return kv::platform::regOpenKey(Hive::LocalMachine, subkey);
    case kHkeyCurrentUser:
        return kv::platform::regOpenKey(Hive::CurrentUser, subkey);
    case kHkeyClassesRoot:
        return kv::platform::regOpenKey(Hive::CurrentUser, subkey.empty() ? subkey : std::string(kClassesKey) + "\\" + subkey);
    default:
        return kNotFound;  // other users' stores are not ours to open
    }
}

}  // namespace

KV_EXPORT KvRootKey RootKeyFromName(const char* name) {
    if (name == nullptr) return 0;
    struct Root {
        const char* name;
        KvRootKey key;
    };
    static constexpr Root kRoots[] = {{"HKEY_CLASSES_ROOT", kHkeyClassesRoot},
                                      {"HKEY_CURRENT_USER", kHkeyCurrentUser},
                                      {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
                                      {"HKEY_USERS", kHkeyUsers}};
    for (const Root& root : kRoots)
        if (::strcasecmp(name, root.name) == 0) return root.key;
    return 0;
}

KV_EXPORT int32_t ViseEntry(uint32_t, const char* text, uint32_t) {
    if (text == nullptr) return kViseGoOn;
    // "<root>\<subkey>": the root is the first run without backslashes, after any in front of it.
    const std::string_view argument(text);
    const size_t rootStart = std::min(argument.find_first_not_of('\\'), argument.size());
    const size_t rootEnd = std::min(argument.find('\\', rootStart), argument.size());
    const std::string rootName(argument.substr(rootStart, rootEnd - rootStart));
    const std::string subkey(rootEnd < argument.size() ? argument.substr(rootEnd + 1) : std::string_view());
    const KvRootKey root = RootKeyFromName(rootName.c_str());
    if (root == 0) return kViseGoOn;
    const int opened = openKey(root, subkey);
    if (opened != kOpened && opened != kAccessDenied) return kViseGoOn;  // nothing to check

    const std::optional<std::string> applicationPath = readApplicationPath();
    if (programRunning(applicationPath)) {
        showMessage(kCloseTheApplication);
        return kViseStop;
    }
    if (!applicationPath || applicationPath->empty()) {
        showMessage(kDifferentVersion);
        return kViseStop;
    }
    const EarlierInstallation earlier = locateEarlierInstallation(*applicationPath);
    if (earlier.version && !earlier.version->empty() && earlier.version->front() == '3') {
        showMessage(kDifferentVersion);
        return kViseStop;
    }
    cleanEarlierInstallation(earlier.folder);
    if (programRunning(applicationPath)) {
        showMessage(kCloseTheApplication);
        return kViseStop;
    }
    return kViseGoOn;
}
