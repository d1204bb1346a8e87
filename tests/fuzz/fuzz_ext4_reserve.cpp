// Fuzzes the reading of ext4's own reserve from a superblock of any content: it never reads outside the bytes
// and never answers more than ext4's cap of 4,096 clusters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "ext4_reserve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<uint64_t> reserve = kv::engine::ext4DefaultReservedClusters(std::span<const uint8_t>(data, size));
    if (reserve && (*reserve > 4096 || size < kv::engine::kExt4SuperblockBytes)) std::abort();
    return 0;
}
