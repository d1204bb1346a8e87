// Whether a drive, disk or image went away: the one decision behind the answers 2 and 1006.
#pragma once

#include <cstdint>
#include <optional>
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

// What tells the medium a block device shows apart from another behind the same device number: the kernel's
// disk sequence number (every disk, and every new medium in the same device - a loop device set up afresh, a
// card swapped in its reader - gets one never given before; a partition answers with its disk's; nullopt on
// kernels before 5.15), and what a device can be changed to show while its number and that count stay: its
// size, a partition's first sector on its disk, and a loop device's backing file and the window of it shown.
struct MediumMark {
    std::optional<uint64_t> diskSequence;
    uint64_t sizeBytes = 0;
    uint64_t partitionStartSector = 0;  // in 512-byte sectors; 0 for a whole disk
    uint64_t loopFileDevice = 0;        // a loop device's backing file (all four 0 for other devices)
    uint64_t loopFileInode = 0;
    uint64_t loopOffsetBytes = 0;
    uint64_t loopSizeLimitBytes = 0;
    bool operator==(const MediumMark&) const = default;
};
// The mark of the medium an open block device shows, asked through that descriptor (not an O_PATH one);
// nullopt for anything but a block device. What cannot be asked stays 0, as it would the next time.
KV_API std::optional<MediumMark> mediumMark(int fd);

}  // namespace kv::platform
