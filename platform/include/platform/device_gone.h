// Whether a drive, disk or image went away: the one decision behind the answers 2 and 1006.
#pragma once

#include <string>

#include "kelvane/export.h"

namespace kv::platform {

// True for the answers that say the medium went away (2 the drive or image is not there, 1006 the
// device behind an open handle is gone), as opposed to a read or write that failed on a present one.
constexpr bool deviceGone(int code) { return code == 2 || code == 1006; }

// Whether an errno from a transfer means the device went away (1006): ENODEV, ENXIO and ENOMEDIUM
// always, and ENOTCONN and ECONNABORTED (an image on a FUSE mount whose driver died or was cut off); EIO only when `path` no longer exists (a card pulled mid-read leaves EIO and no node, a bad
// sector leaves EIO and the node).
KV_API bool errnoMeansDeviceGone(int err, const std::string& path);

// True when both descriptors designate the same device (by device number) or image file (by inode).
KV_API bool sameMedium(int firstFd, int secondFd);

// Whether the medium an open descriptor holds is gone for the user although the descriptor still
// works: an image file whose last name was removed, or a path that now names another node (an image
// replaced under the same name, a device node that came back for another card).
KV_API bool mediumGone(int fd, const std::string& path);

}  // namespace kv::platform
