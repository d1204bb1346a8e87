// The secure-delete exports: the switch with its registration, the shredding of a file or folder, and the
// main window's four settings in the key store.
#include <string>

#include "platform/registry.h"
#include "platform/system.h"
#include "salvor/salvor.h"
#include "sd_settings.h"
#include "shred.h"

namespace {

using kv::platform::Hive;

// Only the pass count comes from settings; every hook stays empty and failures null, so a
// shredding run goes on past each problem and collects nothing.
kv::ShredOptions optionsFromSettings() {
    kv::ShredOptions options;
    options.passes = kv::readSecureDeletePasses();
    return options;
}

}  // namespace

KV_EXPORT int KV_SecureDelete(int enable, int passes) {
    // Disabling drops the menu and stores 0 passes, whatever passes holds.
    if (enable == 0) {
        kv::unregisterShredMenu();
        kv::platform::regWriteDword(Hive::CurrentUser, kv::kKelvaneKey, kv::kSDNumPasses, 0);
        return 0;
    }
    // An out-of-range count, such as 0 or 256, is refused with a message and answers 1, leaving
    // the stored count and the menu as they were.
    if (passes < 1 || passes > 255) {
        kv::platform::messageBox("Please enter valid range between (1 - 255)", "salvor", kv::platform::kMbOk);
        return 1;
    }
    kv::platform::regWriteDword(Hive::CurrentUser, kv::kKelvaneKey, kv::kSDNumPasses, static_cast<uint32_t>(passes));
    kv::registerShredMenu();
    return 0;
}

KV_EXPORT int KV_SecureDeleteFile(const char* path) {
    // A null or empty path answers -1, the same answer as an item that was kept.
    if (!path || !*path)
        return -1;
    return kv::SecureDeleteFile(path, optionsFromSettings());
}

KV_EXPORT int KV_SecureDeleteFolder(const char* path) {
    if (!path || !*path)
        return -1;
    return kv::SecureDeleteFolder(path, optionsFromSettings());
}

KV_EXPORT int KV_WriteToRegistry(int value) {
    kv::platform::regWriteDword(Hive::CurrentUser, kv::kKelvaneKey, kv::kIsChecked, static_cast<uint32_t>(value));
    return 1;
}

KV_EXPORT int KV_ReadFromRegistry() {
    const auto value = kv::platform::regReadDword(Hive::CurrentUser, kv::kKelvaneKey, kv::kIsChecked);
    return value ? static_cast<int>(*value) : 0;
}

KV_EXPORT int KV_WriteNoPasses(int passes, int which) {
    // which 1 writes kSDNumPasses, the value KV_SecureDelete sets; any other which writes
    // kSDNumPass, the one KV_ReadNoPasses reads back.
    kv::platform::regWriteDword(Hive::CurrentUser, kv::kKelvaneKey, which == 1 ? kv::kSDNumPasses : kv::kSDNumPass,
                                static_cast<uint32_t>(passes));
    return 1;
}

KV_EXPORT int KV_ReadNoPasses() {
    const auto value = kv::platform::regReadDword(Hive::CurrentUser, kv::kKelvaneKey, kv::kSDNumPass);
    // Without a stored value the default count is answered.
    return value ? static_cast<int>(*value) : kv::kDefaultSDNumPass;
}
