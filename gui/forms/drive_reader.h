// What the lists learn of a drive by opening and reading it (the rights it needs, its label and details), and
// the reads themselves, each on a thread of its own: a card whose reads the kernel retries for seconds never
// holds the window, and one whose reads hang keeps nothing from ending. Qt-free: the window hands in how a
// result reaches its own thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/udisks.h"
#include "volume/volume_details.h"

namespace kv::gui {

struct DriveReading {
    platform::DeviceAccess access = platform::DeviceAccess::NotReady;
    // Whether the volume was read: a device that needs rights is read only once the user has chosen it
    // (polkit may ask then), never while the lists are filled.
    bool detailsRead = false;
    std::optional<volume::VolumeDetails> details;  // empty when the volume could not be opened or read
};

// One reading of a drive: its access probed, then its volume read when it opens as it is or, with `mayAsk`,
// when udisks2 may open it (the desktop may ask for rights then).
DriveReading readDrive(const std::string& path, bool mayAsk);

class DriveReader {
public:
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
    // stays the path's read, and what it brings counts.
    void forget();

private:
    struct Shared;
    void deliver(const std::string& path, DriveReading reading);

    Read read_;
    Post post_;
    Arrived arrived_;
    std::shared_ptr<Shared> shared_;
    std::map<std::string, DriveReading> known_;
    std::map<std::string, bool> running_;  // path -> whether its read may ask for rights
};

}  // namespace kv::gui
