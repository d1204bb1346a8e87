// Windows programs (PE): the file ends where its furthest section's data, or its certificate table, ends.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "carve/validators/validators.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

constexpr uint64_t kMaxHeaderOffset = 65'534;
constexpr uint32_t kMaxSections = 254;
constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr uint32_t kCertificateDirectory = 4;

}  // namespace

StartVerdict ExeStart(std::span<const uint8_t> sector) {
    if (sector.size() < 64) return StartVerdict::NoStart;
    const uint64_t pe = le32(sector, 60);
    if (pe > sector.size() - 4 || std::memcmp(sector.data() + pe, "PE\0\0", 4) != 0) return StartVerdict::NoStart;
    return StartVerdict::Start;
}

// A program without sections has no data to measure and is not taken.
Measurement CheckExe(ByteReader& bytes, const Candidate&) {
    std::array<uint8_t, 64> dos{};
    if (!bytes.ReadExact(0, dos) || dos[0] != 'M' || dos[1] != 'Z') return {};
    const uint64_t pe = le32(dos, 60);
    if (pe > kMaxHeaderOffset) return {};
    std::array<uint8_t, 24> file{};
    if (!bytes.ReadExact(pe, file) || std::memcmp(file.data(), "PE\0\0", 4) != 0) return {};
    const uint32_t sections = le16(file, 6);
    const uint64_t optionalSize = le16(file, 20);
    if (sections == 0 || sections > kMaxSections) return {};
    const uint64_t optional = pe + 24;
    uint64_t end = 0;
    std::vector<uint8_t> table(40 * uint64_t{sections});
    if (!bytes.ReadExact(optional + optionalSize, table)) return {};
    for (uint32_t i = 0; i < sections; ++i) {
        const uint64_t raw = le32(table, 40 * i + 16);
        const uint64_t pointer = le32(table, 40 * i + 20);
        if (raw != 0) end = std::max(end, pointer + raw);
    }
    // The certificate table's entry holds a file offset, not an address, and lies after the sections.
    std::array<uint8_t, 2> magic{};
    if (optionalSize >= 2 && bytes.ReadExact(optional, magic)) {
        const uint16_t kind = le16(magic, 0);
        const uint64_t directories = kind == kPe32 ? 96 : kind == kPe32Plus ? 112 : 0;
        const uint64_t entry = directories + 8 * kCertificateDirectory;
        std::array<uint8_t, 8> certificate{};
        if (directories != 0 && entry + 8 <= optionalSize && bytes.ReadExact(optional + entry, certificate)) {
            std::array<uint8_t, 4> count{};
            if (bytes.ReadExact(optional + directories - 4, count) && le32(count, 0) > kCertificateDirectory &&
                le32(certificate, 4) != 0)
                end = std::max(end, uint64_t{le32(certificate, 0)} + le32(certificate, 4));
        }
    }
    if (end == 0) return {};
    return {std::min(end, bytes.Limit()), {}};
}

}  // namespace kv::carve
