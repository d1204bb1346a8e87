// SHA-256 (FIPS 180-4), fed in pieces: the digest the deleted-file scan keeps of each record it lists, so that
// a save can tell whether the record is still the one listed without the scan keeping the record's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::ntfs {

using Sha256Digest = std::array<uint8_t, 32>;

// Nothing a volume holds can choose a record whose digest matches another's: a weaker sum (CRC-32 from zlib,
// a 64-bit hash) can be matched by a record crafted to pass as the one listed. The plug-in links no library
// that offers SHA-256 (GLib's GChecksum would add GLib to every process that loads it and an allocation per
// record), so it is written here, a block at a time, and checked against the standard's test vectors.
class Sha256 {
public:
    Sha256();
    void update(std::span<const uint8_t> bytes);
    void updateLe64(uint64_t value);  // the value as 8 little-endian bytes
    // The digest of everything fed; the object is spent afterwards.
    Sha256Digest finish();

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t filled_ = 0;   // bytes of block_ in use
    uint64_t total_ = 0;  // bytes fed
};

}  // namespace kv::ntfs
