// What the lists learn of a drive or disk by opening and reading it (the rights it needs, a drive's label and
// details, a disk's geometry and partition table), and the reads themselves, each on a thread of its own: a
// card whose reads the kernel retries for seconds never holds the window, and one whose reads hang keeps
// nothing from ending. Qt-free: the window hands in how a result reaches its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/records.h"
#include "platform/rawio.h"
#include "platform/udisks.h"
#include "volume/volume_details.h"

namespace kv::gui {

// What a read of a whole disk learns once the disk opened.
struct DiskLayout {
    platform::Geometry geometry;
    // The disk's entry, then its partitions, named as the partition tree shows them
    // ("Physical Drives:\PhysicalDrive1\1-Partition(FAT32)"); empty when its first record could not be read.
    std::vector<PartitionEntry> partitions;
};

struct DriveReading {
    platform::DeviceAccess access = platform::DeviceAccess::NotReady;
    // Whether the volume was read: a device that needs rights is read only once the user has chosen it
    // (polkit may ask then), never while the lists are filled.
    bool detailsRead = false;
    std::optional<volume::VolumeDetails> details;  // empty when the volume could not be opened or read
    std::optional<DiskLayout> disk;                // a disk's reading: empty when the disk did not open
};

// One reading of a drive: its access probed, then its volume read when it opens as it is or, with `mayAsk`,
// when udisks2 may open it (the desktop may ask for rights then).
DriveReading readDrive(const std::string& path, bool mayAsk);

// One reading of a disk, named "PhysicalDriveN": opened read-only, its geometry and partition table read (the
// layout, with `detailsRead`); when it does not open, its access probed. The lists never ask for rights to a
// disk, so `mayAsk` is not looked at.
DriveReading readDisk(const std::string& diskName, bool mayAsk);

class DriveReader {
public:
    // What is read is named by a path (a drive) or by a disk's name: the reader only keeps them apart.
    using Read = std::function<DriveReading(const std::string& path, bool mayAsk)>;
    // Runs a call on the window's thread once the window's loop comes to it (never inside `post` itself).
    using Post = std::function<void(std::function<void()>)>;
    // Told on the window's thread when a path's reading has arrived.
    using Arrived = std::function<void(const std::string& path)>;

    DriveReader(Read read, Post post, Arrived arrived);
    // Reads still running are left to end on their own and deliver nothing; none is waited for.
    ~DriveReader();
    DriveReader(const DriveReader&) = delete;
    DriveReader& operator=(const DriveReader&) = delete;

    // The reading of a path, when it has arrived since the last forget().
    const DriveReading* known(const std::string& path) const;
    // Starts a read of the path unless its reading is known (with `mayAsk`: known with the volume read, or
    // with no rights to ask for) or a read of it runs. One read runs per path at a time, so a drive whose
    // reads hang costs one thread however often the lists are filled.
    void request(const std::string& path, bool mayAsk);
    // Whether a read of the path runs.
    bool reading(const std::string& path) const;
    // Drops what was read (the lists are filled afresh: a card may have been changed). A read still running
    // stays the path's read, and what it brings counts; unless `changed` (a format, a wipe, or the user's
    // Refresh says that the media may have changed): then it stays the path's only read, what it brings is
    // dropped, and the path is read again if it was asked for since.
    void forget(bool changed = false);

private:
    struct Shared;
    struct Running {
        bool mayAsk = false;            // whether the read may ask for rights
        uint64_t generation = 0;        // the count of forget(true) when it began
        std::optional<bool> readAgain;  // asked for since a later forget(true): read again, asking when true
    };
    void start(const std::string& path, bool mayAsk);
    void deliver(const std::string& path, DriveReading reading);

    Read read_;
    Post post_;
    Arrived arrived_;
    std::shared_ptr<Shared> shared_;
    std::map<std::string, DriveReading> known_;
    std::map<std::string, Running> running_;
    uint64_t generation_ = 0;
};

}  // namespace kv::gui
