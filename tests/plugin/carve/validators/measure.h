// Measures bytes with one validator over a memory medium, as the engine hands a candidate over.
#pragma once

#include <string>
#include <vector>

#include "carve/validators/validators.h"
#include "../memory_device.h"

namespace kv::test {

// `bytes` at sector 3 of a medium, followed by `after` bytes of other data (0x5A); the gap runs to the
// medium's end unless given.
inline carve::Measurement measureAt(carve::Measure how, const std::vector<uint8_t>& bytes, size_t after = 4096,
                                    uint64_t gapBytes = UINT64_MAX, uint32_t sectorSize = 512) {
    MemoryDevice device({}, sectorSize);
    device.Place(3, bytes);
    if (after != 0) device.Place(device.Sectors(), std::vector<uint8_t>(after, 0x5A));
    const uint64_t limit = (device.Sectors() - 3) * sectorSize;
    carve::ByteReader reader(device, 3, limit);
    carve::Candidate candidate;
    candidate.sectorSize = sectorSize;
    candidate.gapBytes = gapBytes == UINT64_MAX ? limit : gapBytes;
    return how(reader, candidate);
}

inline std::vector<uint8_t> sample(const std::string& name) {
    const std::string dir = samplesDir();
    return dir.empty() ? std::vector<uint8_t>{} : readFile(dir + "/" + name);
}

inline uint64_t roundedUp(uint64_t bytes, uint64_t sector = 512) { return (bytes + sector - 1) / sector * sector; }

}  // namespace kv::test
