// The TIFF walk over hostile directory chains: the input follows a TIFF header (its first byte picks "II" or
// "MM" and whether Canon's or Sony's marks are set), so every run reaches the directories. The walk must end,
// stay within the medium and never answer more than it holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carve/validators/validators.h"
#include "carve_medium.h"

using Medium = kv::fuzz::CarveMedium;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool big = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes = big ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
    bytes.insert(bytes.end(), data + 1, data + size);
    bytes.resize(std::max<size_t>(bytes.size(), 300));
    if ((data[0] & 2) != 0) std::memcpy(bytes.data() + 8, "CR", 2);
    if ((data[0] & 4) != 0) std::memcpy(bytes.data() + 262, "SONY", 4);
    bytes.resize((bytes.size() + 511) / 512 * 512);
    const uint64_t limit = bytes.size();
    Medium medium(std::move(bytes));
    kv::carve::ByteReader reader(medium, 0, limit);
    kv::carve::Candidate candidate;
    candidate.gapBytes = limit;
    if (kv::carve::CheckTiff(reader, candidate).length > limit) std::abort();
    return 0;
}
