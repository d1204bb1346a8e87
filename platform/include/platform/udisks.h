// Block devices the user may not open directly: the udisks2 service hands out descriptors over D-Bus
// (system bus), after polkit has asked the user.
//
// OpenForBackup serves scans, previews and saves (read-only); OpenForRestore only what writes to the
// medium at the user's request (undelete in place, wipe, format). The bus is the system bus, or
// DBUS_SYSTEM_BUS_ADDRESS when set (tests start a private one).
#pragma once

#include <string>

#include "kelvane/export.h"

namespace kv::platform {

// True when a udisks2 service answers on the system bus.
KV_API bool udisksAvailable();

// Asks udisks2 for a descriptor of the block device: OpenForBackup (forWrite false) or OpenForRestore
// (forWrite true), with interactive authorisation allowed. Returns 0 and the descriptor in fd, or a
// Windows code: 5 refused or not authorised, 2 the device is unknown to udisks2, 50 no udisks2.
KV_API int udisksOpen(const std::string& devicePath, bool forWrite, int& fd);

// How the window may reach a device without asking anyone yet.
enum class DeviceAccess {
    Direct,       // opens as it is
    ViaUdisks,    // needs rights that udisks2 can grant (polkit asks when it is opened)
    NeedsRights,  // needs rights and no udisks2 answers
    NotReady,     // missing, no medium, or another error
};
KV_API DeviceAccess probeDeviceAccess(const std::string& path);

}  // namespace kv::platform
