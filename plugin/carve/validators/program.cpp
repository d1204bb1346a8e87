// Windows programs (PE): the file ends where its furthest section's data, its symbol and string tables, or its
// certificate table ends.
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
constexpr uint64_t kSymbolBytes = 18;
constexpr uint64_t kMaxSymbols = 1u << 24;
constexpr uint64_t kMaxStringTableBytes = 64u << 20;
// How far past the sections' data the symbol and string tables may reach: a header naming them further on is
// stale (a program whose tables were stripped keeps the old pointer now and then).
constexpr uint64_t kMaxSymbolTablesBytes = 64u << 20;

// A COFF symbol table after the sections (left in by GNU linkers, in EFI loaders for one) and the string
// table right behind it, whose first four bytes give its size and whose last name ends with a zero byte:
// where they end, or 0 when the header names none or they do not stand whole behind the sections. A pointer
// that names bytes more than kMaxSymbolTablesBytes past the sections' end, or bytes that are no such tables
// (a first symbol of no section and storage class a linker writes), is stale. The next start does not bound
// them: the names in the tables can look like a start.
uint64_t symbolTableEnd(ByteReader& bytes, std::span<const uint8_t> fileHeader, uint64_t sectionsEnd) {
    const uint64_t table = le32(fileHeader, 12);
    const uint64_t symbols = le32(fileHeader, 16);
    if (table == 0 || symbols == 0 || symbols > kMaxSymbols || table < sectionsEnd) return 0;
    const uint64_t reach = sectionsEnd + kMaxSymbolTablesBytes;
    const uint64_t strings = table + kSymbolBytes * symbols;
    if (strings + 4 > reach) return 0;
    std::array<uint8_t, kSymbolBytes> first{};
    if (!bytes.ReadExact(table, first)) return 0;
    const auto section = static_cast<int16_t>(le16(first, 12));
    const uint8_t storageClass = first[16];
    if (section < -2 || section > static_cast<int16_t>(le16(fileHeader, 6)) ||
        (storageClass > 20 && (storageClass < 100 || storageClass > 107) && storageClass != 0xFF))
        return 0;
    std::array<uint8_t, 4> size{};
    if (!bytes.ReadExact(strings, size)) return 0;
    const uint64_t stringBytes = le32(size, 0);
    if (stringBytes < size.size() || stringBytes > kMaxStringTableBytes || strings + stringBytes > reach) return 0;
    std::array<uint8_t, 1> last{};
    if (stringBytes > size.size() && (!bytes.ReadExact(strings + stringBytes - 1, last) || last[0] != 0)) return 0;
    return strings + stringBytes;
}

}  // namespace

StartVerdict ExeStart(std::span<const uint8_t> sector) {
    if (sector.size() < 64) return StartVerdict::NoStart;
    const uint64_t pe = le32(sector, 60);
    if (pe > sector.size() - 4 || std::memcmp(sector.data() + pe, "PE\0\0", 4) != 0) return StartVerdict::NoStart;
    return StartVerdict::Start;
}

// A program without sections has no data to measure and is not taken. It ends with the furthest of its
// sections' data, its symbol and string tables, and its certificate table.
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
    if (end == 0) return {};
    end = std::max(end, symbolTableEnd(bytes, file, end));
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
