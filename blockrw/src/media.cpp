// The handle table, the process-wide sector size and the old-system switch.
#include "media.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kv::blockrw {
namespace {

std::mutex gTableMutex;  // guards the table and the next handle value
std::unordered_map<KvHandle, std::shared_ptr<Medium>> gMedia;
KvHandle gNextHandle = 1;  // never reused, so a closed handle stays invalid

}  // namespace

std::atomic<uint32_t> gSectorSize{kDefaultSectorSize};

KvHandle addMedium(std::unique_ptr<Medium> medium) {
    std::lock_guard guard(gTableMutex);
    // The handle is taken and advanced under the lock, so two threads opening at once never
    // receive the same handle.
    const KvHandle handle = gNextHandle++;
    gMedia.emplace(handle, std::shared_ptr<Medium>(std::move(medium)));
    return handle;
}

std::shared_ptr<Medium> findMedium(KvHandle handle) {
    std::lock_guard guard(gTableMutex);
    const auto found = gMedia.find(handle);
    return found == gMedia.end() ? nullptr : found->second;
}

std::shared_ptr<Medium> takeMedium(KvHandle handle) {
    std::lock_guard guard(gTableMutex);
    const auto found = gMedia.find(handle);
    if (found == gMedia.end()) return nullptr;
    // Moved out before the erase, so the table drops its reference; a transfer still holding
    // findMedium's copy keeps the medium open until it finishes.
    std::shared_ptr<Medium> medium = std::move(found->second);
    gMedia.erase(found);
    return medium;
}

bool isSupportedSectorSize(int size) { return size == 512 || size == 1024 || size == 2048 || size == 4096; }

bool byteCountOf(Amount amount, uint32_t sectorSize, size_t bufferSize, size_t& byteCount) {
    if (amount.count == 0 || sectorSize == 0) return false;
    // Dividing the buffer instead of multiplying the count avoids overflow: count 3, sector 512,
    // buffer 1024 gives 3 > 2, refused.
    if (amount.inSectors && amount.count > bufferSize / sectorSize) return false;
    // A byte amount is taken as is: 700 bytes in a 1024-byte buffer passes.
    const uint64_t bytes = amount.inSectors ? amount.count * sectorSize : amount.count;
    if (bytes > bufferSize) return false;
    byteCount = static_cast<size_t>(bytes);
    return true;
}

bool byteOffsetOf(uint64_t sector, uint32_t sectorSize, size_t byteCount, uint64_t& byteOffset) {
    constexpr uint64_t kMaxFileOffset = uint64_t{INT64_MAX};  // off_t is signed
    if (sectorSize == 0 || byteCount > kMaxFileOffset) return false;
    // Checks that sector × sectorSize + byteCount stays within INT64_MAX without computing that
    // sum.
    if (sector > (kMaxFileOffset - byteCount) / sectorSize) return false;
    byteOffset = sector * sectorSize;
    return true;
}

bool oldSystemRequested() {
    const char* value = std::getenv("KELVANE_LEGACY_SYSTEM");
    // Only the exact value "1" switches it on; "yes" or "01" do not.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace kv::blockrw
