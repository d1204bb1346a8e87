// Reading what the lists show of a drive or disk, each read on a detached thread of its own.
#include "forms/drive_reader.h"

#include <mutex>
#include <thread>
#include <utility>

#include "forms/drive_names.h"
#include "partitiontable/disk_partitions.h"
#include "platform/devices.h"

namespace kv::gui {

// What a read's thread shares with the reader: the thread holds it past the reader's end, so a read that
// ends after the window closed finds `closed` and delivers nothing.
struct DriveReader::Shared {
    std::mutex mutex;
    bool closed = false;
};

DriveReading readDrive(const std::string& path, bool mayAsk) {
    DriveReading reading;
    reading.access = platform::probeDeviceAccess(path);
    const bool opens = reading.access == platform::DeviceAccess::Direct ||
                       (mayAsk && reading.access == platform::DeviceAccess::ViaUdisks);
    if (opens) {
        reading.details = volume::readVolumeDetails(path);
        reading.detailsRead = true;
    }
    return reading;
}

DriveReading readDisk(const std::string& diskName, bool) {
    DriveReading reading;
    const std::optional<int> number = diskNumberOf(diskName);
    const std::optional<platform::DeviceEntry> entry = number ? platform::resolveDisk(*number) : std::nullopt;
    if (!entry) return reading;  // gone since it was listed
    platform::RawDevice device;
    if (device.open(entry->path, platform::RawDevice::Access::Read) != 0) {
        reading.access = platform::probeDeviceAccess(entry->path);
        return reading;
    }
    reading.access = platform::DeviceAccess::Direct;
    reading.detailsRead = true;
    DiskLayout layout;
    layout.geometry = device.geometry();
    // A chain of extended records cut short by a failed read keeps the entries found before it.
    partition::readDevicePartitions(*number, device, layout.partitions);
    reading.disk = std::move(layout);
    return reading;
}

DriveReader::DriveReader(Read read, Post post, Arrived arrived)
    : read_(std::move(read)), post_(std::move(post)), arrived_(std::move(arrived)), shared_(std::make_shared<Shared>()) {}

DriveReader::~DriveReader() {
    const std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
}

const DriveReading* DriveReader::known(const std::string& path) const {
    const auto found = known_.find(path);
    return found == known_.end() ? nullptr : &found->second;
}

bool DriveReader::reading(const std::string& path) const { return running_.count(path) != 0; }

void DriveReader::request(const std::string& path, bool mayAsk) {
    if (const DriveReading* had = known(path)) {
        if (!mayAsk || had->detailsRead || had->access != platform::DeviceAccess::ViaUdisks) return;
    }
    if (const auto run = running_.find(path); run != running_.end()) {
        // Its end tells the window, which asks again if it still needs more; a read begun before the media
        // may have changed is followed by a fresh one.
        if (run->second.generation != generation_) run->second.readAgain = run->second.readAgain.value_or(false) || mayAsk;
        return;
    }
    start(path, mayAsk);
}

void DriveReader::start(const std::string& path, bool mayAsk) {
    running_[path] = Running{mayAsk, generation_, std::nullopt};
    // The thread holds copies of all it uses, and the window only through `post` while not closed.
    std::thread([shared = shared_, read = read_, post = post_, path, mayAsk, self = this] {
        DriveReading result = read(path, mayAsk);
        const std::lock_guard lock(shared->mutex);
        if (shared->closed) return;
        post([shared, self, path, result = std::move(result)]() mutable {
            bool closed = false;
            {
                const std::lock_guard innerLock(shared->mutex);
                closed = shared->closed;
            }
            if (!closed) self->deliver(path, std::move(result));
        });
    }).detach();
}

void DriveReader::forget(bool changed) {
    known_.clear();
    if (changed) ++generation_;
}

void DriveReader::deliver(const std::string& path, DriveReading reading) {
    const auto run = running_.find(path);
    if (run != running_.end()) {
        const bool older = run->second.generation != generation_;
        const std::optional<bool> readAgain = run->second.readAgain;
        running_.erase(run);
        // What a read begun before the media may have changed brings may be no longer so: it is dropped, and
        // the path read again when it was asked for since.
        if (older) {
            if (readAgain) start(path, *readAgain);
            return;
        }
    }
    known_[path] = std::move(reading);
    if (arrived_) arrived_(path);
}

}  // namespace kv::gui
