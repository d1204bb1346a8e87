// A card that goes away in the middle of a scan, at a read the test chose: an image file served read-only
// through FUSE by the test process itself, which unmounts it or drops its driver while that read is in
// flight, or answers that read and every later one with an error of its choice while staying mounted. The
// test hears of every read the card serves, so it knows the scan was under way when the card went, without
// a timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace kv::test {

class FuseCard {
public:
    // How the card goes away.
    enum class Pull {
        Unmounted,   // its mount is detached (umount -l, as a desktop does when the card is pulled): the read in
                     // flight is answered, the card's name names nothing from then on
        DriverGone,  // its driver ends (the connection is dropped): the read in flight and every later access
                     // of the card fail
    };

    // Why no FUSE card can be served here (not root, no /dev/fuse), or empty.
    static std::string unavailable();

    // Serves `image` as <mountPoint>/card.img (mountPoint an empty folder). error() says why it did not.
    FuseCard(const std::string& image, const std::string& mountPoint);
    ~FuseCard();
    FuseCard(const FuseCard&) = delete;
    FuseCard& operator=(const FuseCard&) = delete;

    const std::string& error() const { return error_; }
    std::string path() const { return mountPoint_ + "/card.img"; }

    // The card goes away `how` at the first read of a byte at or past `offset` (when that read arrives, before
    // it is answered).
    void pullAt(uint64_t offset, Pull how);
    bool pulled() const { return pulled_; }
    uint64_t readsServed() const { return reads_; }

    // From the first read of a byte at or past `offset` on, every read and every look-up of the card's name
    // is answered with `error` (an errno), while the card stays mounted and the file held open still answers
    // for itself (as a driver cut off from what it serves answers from what it keeps): the medium checks
    // find the held file as it was and its name only unreachable, so what a scan makes of the card comes
    // from the error of its reads alone.
    void failReadsAt(uint64_t offset, int error);
    uint64_t readsFailed() const { return failed_; }

private:
    void serve();
    bool handle(const uint8_t* request, size_t bytes);  // false: the card is gone, stop serving
    void reply(uint64_t unique, int error, const void* payload, size_t bytes);
    void pull();

    std::string mountPoint_;
    std::string error_;
    platform::UniqueFd image_;
    platform::UniqueFd device_;  // /dev/fuse
    platform::UniqueFd stop_;    // an eventfd that ends the serving thread
    uint64_t imageBytes_ = 0;
    bool mounted_ = false;
    std::atomic<uint64_t> pullOffset_{UINT64_MAX};
    std::atomic<Pull> pullHow_{Pull::Unmounted};
    std::atomic<bool> pulled_{false};
    std::atomic<uint64_t> reads_{0};
    std::atomic<uint64_t> failOffset_{UINT64_MAX};
    std::atomic<int> failError_{0};
    std::atomic<bool> failing_{false};
    std::atomic<uint64_t> failed_{0};
    std::thread server_;
};

}  // namespace kv::test
