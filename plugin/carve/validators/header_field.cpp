// Lengths read from a field of the first sector: one read, one field, one bound. Every sum and product is
// 64-bit, so a large field can never wrap round to a small length; a file whose stated end lies past the
// medium's end measures to there.
#include "carve/validators/header_field.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "carve/validators/scan.h"
#include "kelvane/bytes.h"

namespace kv::carve {

namespace {

// The common bound of the types whose fields state a modest length: a larger value is not a file of the type.
constexpr uint64_t kFieldBound = 26'214'400;
constexpr uint64_t kWriBound = 52'428'800;
constexpr uint64_t kSwfBound = 6'291'456;
constexpr size_t kHeadBytes = 160;   // the furthest field (DVF's) ends at byte 160

// The candidate's first bytes; fields past what the medium holds read as zero.
std::array<uint8_t, kHeadBytes> head(ByteReader& bytes) {
    std::array<uint8_t, kHeadBytes> first{};
    bytes.Read(0, first);
    return first;
}

uint64_t le(std::span<const uint8_t> first, size_t at, size_t count) { return LittleEndianToUInt(first.subspan(at, count)); }

// A length is kept when it is not 0 and below `bound`; the medium's end cuts it.
Measurement below(ByteReader& bytes, uint64_t length, uint64_t bound) {
    if (length == 0 || length >= bound) return {};
    return {std::min(length, bytes.Limit()), {}};
}

Measurement toMediumEnd(ByteReader& bytes, uint64_t length) {
    if (length == 0) return {};
    return {std::min(length, bytes.Limit()), {}};
}

// An IFF "FORM" file: its size field counts the bytes after it, form type first.
Measurement iffForm(ByteReader& bytes) {
    const auto first = head(bytes);
    const uint64_t formBytes = be32(first, 4);
    if (formBytes < 4) return {};
    return toMediumEnd(bytes, formBytes + 8);
}

}  // namespace

uint64_t LittleEndianToUInt(std::span<const uint8_t> bytes) {
    uint64_t value = 0;
    const size_t count = std::min<size_t>(bytes.size(), 8);
    for (size_t k = count; k-- > 0;) value = value << 8 | bytes[k];
    return value;
}

std::optional<uint64_t> HexDigitValue(char digit, unsigned position) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    const char upper = digit >= 'a' && digit <= 'f' ? static_cast<char>(digit - 'a' + 'A') : digit;
    const size_t index = kDigits.find(upper);
    if (index == std::string_view::npos || position >= 16) return std::nullopt;
    return uint64_t{index} << (4 * position);
}

std::optional<uint64_t> HexToUInt(std::string_view text) {
    // Leading zeros beyond 64 bits change nothing; any other digit there does not fit.
    while (text.size() > 16 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 16) return std::nullopt;
    uint64_t value = 0;
    for (size_t d = 0; d < text.size(); ++d) {
        const auto part = HexDigitValue(text[text.size() - 1 - d], static_cast<unsigned>(d));
        if (!part) return std::nullopt;
        value |= *part;
    }
    return value;
}

// Lotus Notes databases state their size in three bytes at 88 (or at 87 when byte 90 is 0).
Measurement CheckNsf(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    const uint64_t value = first[90] != 0 ? le(first, 88, 3) : le(first, 87, 3);
    return below(bytes, value, kFieldBound);
}

Measurement CheckRpt(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    const uint64_t value = le(first, 8, 4);
    if (value >= kFieldBound) return {};
    return below(bytes, value + 12, UINT64_MAX);
}

Measurement CheckWri(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    const uint64_t value = be32(first, 94);
    if ((value & ~uint64_t{1}) >= kWriBound) return {};
    return below(bytes, value / 2, UINT64_MAX);
}

// AIFF: the FORM size the header states, however long the recording; the medium's end cuts it.
Measurement CheckAif(ByteReader& bytes, const Candidate&) { return iffForm(bytes); }
Measurement CheckAiff(ByteReader& bytes, const Candidate&) { return iffForm(bytes); }

Measurement CheckDvf(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    return below(bytes, uint64_t{be32(first, 156)} + 1024, kFieldBound);
}

// dBASE multiple-index files count their 512-byte blocks.
Measurement CheckMdx(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    return below(bytes, le(first, 32, 4) * 512, kFieldBound);
}

// QuickBooks backups: four bytes at 55 (the byte after them is not part of the size).
Measurement CheckQbb(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    return below(bytes, le(first, 55, 4) + 107, kFieldBound);
}

Measurement CheckEnl(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    return below(bytes, uint64_t{be16(first, 6)} * 512, kFieldBound);
}

// An uncompressed Flash movie ("FWS"): FileLength, the whole 32 bits, so a large movie is never cut to the
// low bytes of its size. A compressed one ("CWS") states its inflated size and is not measured here.
Measurement CheckSwf(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    if (!startsWith(first, "FWS")) return {};
    const uint64_t value = le32(first, 4);
    if (value == 0 || value > kSwfBound) return {};
    return {std::min(value, bytes.Limit()), {}};
}

// A CorelDRAW drawing is one RIFF chunk: its size plus the 8 bytes of the chunk header, however large.
Measurement CheckCdr(ByteReader& bytes, const Candidate&) {
    const auto first = head(bytes);
    if (!startsWith(first, "RIF")) return {};
    return toMediumEnd(bytes, uint64_t{le32(first, 4)} + 8);
}

// An internet shortcut is a few lines of text in its first sector: it ends 29 bytes after "Modified" (the
// line with the time stamp), or else after its second line.
Measurement CheckUrl(ByteReader& bytes, const Candidate&) {
    std::vector<uint8_t> sector(std::max<uint32_t>(bytes.SectorSize(), 1));
    sector.resize(bytes.Read(0, sector));
    const std::string_view text(reinterpret_cast<const char*>(sector.data()), sector.size());
    if (const size_t at = text.find("Modified"); at != std::string_view::npos)
        return {std::min<uint64_t>(at + 29, bytes.Limit()), {}};
    const size_t firstLine = text.find("\r\n");
    if (firstLine == std::string_view::npos) return {};
    const size_t secondLine = text.find("\r\n", firstLine + 1);
    if (secondLine == std::string_view::npos) return {};
    return {secondLine + 2, {}};
}

}  // namespace kv::carve
