// TIFF and the camera raws built on it (NEF, CR2, PEF, ORF, DNG, ...): one walk over the directories that
// collects every block they point to, and the camera kind that names the carved file. Sony's SR2 and SRF
// keep their maker data beyond the blocks, so they are measured by their dimensions instead.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "carve/validators/validators.h"
#include "kelvane/tiff.h"

namespace kv::carve {

namespace {

constexpr uint64_t kMaxRawBytes = 104'857'600;  // no camera writes a raw photo beyond 100 MiB

// The candidate's bytes as the TIFF walker reads them.
tiff::Walker candidateWalker(ByteReader& bytes) {
    return tiff::Walker(tiff::RangeSource([&bytes](uint64_t offset, std::span<uint8_t> out) { return bytes.Read(offset, out); }));
}

bool makerIs(const std::string& maker, std::string_view four) {
    if (maker.size() < four.size()) return false;
    for (size_t i = 0; i < four.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(maker[i])) != std::tolower(static_cast<unsigned char>(four[i])))
            return false;
    return true;
}

// A length within the bound; the medium ends a file cut short.
Measurement answer(ByteReader& bytes, uint64_t length, std::string_view kind) {
    if (length == 0 || length > kMaxRawBytes) return {};
    return {std::min(length, bytes.Limit()), kind};
}

// Which way a TIFF-style start is measured, told by its first sector: Canon's CR2 by its blocks, Sony's
// SR2 and SRF by their dimensions, every other maker by its blocks and its Make.
enum class Branch : uint8_t { NotTiff, Cr2, Sr2, SrfF828, SrfV3, SrfUnknown, Makers };

Branch branchOf(ByteReader& bytes) {
    std::array<uint8_t, 290> head{};
    const size_t held = bytes.Read(0, head);
    if (held < 8) return Branch::NotTiff;
    const auto at = [&](size_t offset, std::string_view text) {
        return held >= offset + text.size() && std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
    };
    if (at(8, "CR")) return Branch::Cr2;
    if (at(262, "SONY")) return Branch::Sr2;
    if (at(268, "SONY"))
        return at(274, "DSC-F828") ? Branch::SrfF828 : at(274, "DSC-V3") ? Branch::SrfV3 : Branch::SrfUnknown;
    return Branch::Makers;
}

}  // namespace

int TiffCheckFile(ByteReader& bytes) {
    switch (branchOf(bytes)) {
    case Branch::Cr2: return 20;
    case Branch::Sr2: return 3;
    case Branch::SrfF828: case Branch::SrfV3: return 30;
    default: return kNoCheckFile;
    }
}

Measurement CheckTiff(ByteReader& bytes, const Candidate&) {
    using tiff::Mode;
    const auto walk = [&](Mode mode) { return tiff::walkStructure(candidateWalker(bytes), mode); };
    const Branch branch = branchOf(bytes);
    switch (branch) {
    case Branch::NotTiff:
    case Branch::SrfUnknown:
        return {};
    case Branch::Cr2: {
        const auto found = walk(Mode::Items);
        return found ? answer(bytes, tiff::lastBlockEnd(found->blocks), "CR2") : Measurement{};
    }
    case Branch::Sr2: {
        const auto found = walk(Mode::Dimensions);
        return found ? answer(bytes, found->dataOffset + 2 * found->width * found->height, "SR2") : Measurement{};
    }
    case Branch::SrfF828:
    case Branch::SrfV3: {
        const uint64_t base = branch == Branch::SrfF828 ? 862'144 : 787'392;
        const auto found = walk(Mode::Dimensions);
        return found ? answer(bytes, base + 2 * found->width * found->height, "SRF") : Measurement{};
    }
    case Branch::Makers:
        break;
    }
    const auto found = walk(Mode::Items);
    if (!found) return {};
    const tiff::Structure& facts = *found;
    const uint64_t end = tiff::lastBlockEnd(facts.blocks);
    if (makerIs(facts.maker, "NIKO")) return answer(bytes, end, "NEF");
    if (makerIs(facts.maker, "Leic")) return answer(bytes, end == 0 ? 0 : end + 6, "DNG");
    if (makerIs(facts.maker, "PENT")) return answer(bytes, end, "PEF");
    if (makerIs(facts.maker, "OLYM")) return answer(bytes, end, "ORF");
    if (makerIs(facts.maker, "EAST")) return answer(bytes, end, "KDC");
    if (makerIs(facts.maker, "Koda")) return answer(bytes, end, "DCR");
    if (makerIs(facts.maker, "PKTS")) return answer(bytes, facts.dataOffset + 2 * facts.width * facts.height, "MOS");
    // Any other maker, or none: the blocks still measure the file; the DNG version tag names it.
    return answer(bytes, end, facts.dngVersion ? "DNG" : "TIFF");
}

}  // namespace kv::carve
