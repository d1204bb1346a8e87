// setupwarn.so: stop the installation while Kelvane runs, once an installation is on record.
#include "checks.h"
#include "kelvane/setup.h"

KV_EXPORT int32_t ViseEntry(uint32_t, const char*, uint32_t) {
    using namespace kv::setup;
    const std::optional<std::string> applicationPath = readApplicationPath();
    if (!applicationPath) return kViseGoOn;
    if (programRunning(applicationPath)) {
        showMessage(kCloseTheApplication);
        return kViseStop;
    }
    return kViseGoOn;
}
