// The compound-document walk over hostile allocation tables: the input follows a header whose signature,
// byte order and sector sizes hold (its first byte picks 512- or 4096-byte sectors and a small table count),
// so every run reaches the table's list, its chain, the table and the directory. The walk must end and never
// answer more than the medium holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carve/validators/validators.h"
#include "carve_medium.h"
#include "kelvane/bytes.h"

using Medium = kv::fuzz::CarveMedium;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool large = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    bytes.insert(bytes.end(), data + 1, data + size);
    bytes.resize(std::max<size_t>(bytes.size(), 512));
    kv::storeLe16(bytes, 0x1A, large ? 4 : 3);
    kv::storeLe16(bytes, 0x1C, 0xFFFE);
    kv::storeLe16(bytes, 0x1E, large ? 12 : 9);
    kv::storeLe16(bytes, 0x20, 6);
    // Mostly small counts, so the list's chain and the table are walked rather than refused at once.
    if ((data[0] & 2) != 0) kv::storeLe32(bytes, 0x2C, data[0] >> 2);
    bytes.resize((bytes.size() + 511) / 512 * 512);
    const uint64_t limit = bytes.size();
    Medium medium(std::move(bytes));
    kv::carve::ByteReader reader(medium, 0, limit);
    if (kv::carve::MeasureCompoundFile(reader).length > limit) std::abort();
    return 0;
}
