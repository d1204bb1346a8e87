// Reading what the lists show of a drive, each read on a detached thread of its own.
#include "forms/drive_reader.h"

#include <mutex>
#include <thread>
#include <utility>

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
    if (reading(path)) return;  // its end tells the window, which asks again if it still needs more
    running_[path] = mayAsk;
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

void DriveReader::forget() { known_.clear(); }

void DriveReader::deliver(const std::string& path, DriveReading reading) {
    running_.erase(path);
    known_[path] = std::move(reading);
    if (arrived_) arrived_(path);
}

}  // namespace kv::gui
