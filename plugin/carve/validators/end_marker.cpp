// The end-marker scan: from a candidate's first byte forward to the pattern that ends files of its type (an
// archive's end record, a closing tag, a trailer, a footer block), counting the bytes that belong after it.
// The types differ only in their row: the pattern or two alternatives, which match ends the file, the bytes
// that follow it, what may not follow it, and how far the scan looks.
#include "carve/validators/end_marker.h"

#include <algorithm>
#include <array>

#include "carve/validators/scan.h"
#include "kelvane/sectors.h"

namespace kv::carve {

namespace {

using namespace std::string_view_literals;

constexpr uint64_t kCommonLimitBytes = kMarkSearchBytes;

struct EndMarkerRule {
    std::array<std::string_view, 2> patterns;   // the second empty for a type with one
    std::array<uint64_t, 2> bytesAdded;          // counted from the pattern's first byte
    std::string_view exclusion = {};             // a match followed at once by these bytes does not count
    uint32_t occurrence = 1;                     // which counted match ends the file
    uint64_t limitBytes = kCommonLimitBytes;     // whole sectors holding at least this many bytes are searched
    const EndMarkerRule* fallback = nullptr;     // searched from the start again when nothing is found
};

constexpr EndMarkerRule kArj{{"\x60\xEA\x00\x00"sv}, {4}};
constexpr EndMarkerRule kMp1{{"#\r\n\x1A"sv}, {4}};
constexpr EndMarkerRule kM1v{{"\x00\x00\x01\xB7"sv}, {4}};   // sequence end code
constexpr EndMarkerRule kFbx{{"\xF8\x5A\x8C\x6A\xDE\xF5\xD9\x7E\xEC\xE9\x0C\xE3\x75\x8F\x29\x0B"sv}, {16}, {}, 2};
constexpr EndMarkerRule kEml{{"Issue"sv}, {61}, {}, 2};
constexpr EndMarkerRule kHlp{{"\x10\x00"sv}, {2}};
constexpr EndMarkerRule kLwp{{"CM\xA5Hdr"sv}, {23}};
constexpr EndMarkerRule kLso{{"\x00\x1D\x00\x00\x1A"sv}, {17}};
constexpr EndMarkerRule kAsx{{"</ASX>"sv, "</asx>"sv}, {7, 7}};
constexpr EndMarkerRule kBkf{{"SFMB"sv}, {1024}, {}, 3, 10'485'760};
// An end of track followed by another track's header ends only that track.
constexpr EndMarkerRule kMidi{{"\x00\xFF\x2F\x00"sv}, {4}, "MTrk"sv};
// The closing block of one message of a mailbox, unless the next message follows.
constexpr EndMarkerRule kMbx{{"\r\n</html>\r\n"sv}, {11}, "From"sv};
constexpr EndMarkerRule kRa{{"ra4\x00\x00\x00\x08"sv}, {15}};
constexpr EndMarkerRule kPrm{{"6i 6.5i\n\x00"sv}, {8}, {}, 1, 2'200'000};
constexpr EndMarkerRule kEmf{{"\x10\x00\x00\x00\x14\x00\x00\x00"sv}, {8}};
constexpr EndMarkerRule kFh11{{"FlateDecode"sv}, {36}};
constexpr EndMarkerRule kFh9{{"PRVWAGD2"sv}, {12}};
constexpr EndMarkerRule kFh8Fallback{{"\x41\x01\x1D\xFF\xFF\xFF\xFF"sv}, {7}};
constexpr EndMarkerRule kFh8{{"PRVWAGD2"sv}, {12}, {}, 1, kCommonLimitBytes, &kFh8Fallback};
constexpr EndMarkerRule kEpx{{"/XmlRoot>\r\n"sv}, {11}};
constexpr EndMarkerRule kXar{{"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"sv}, {18}};
constexpr EndMarkerRule kSwi{{"TALVO1\rAdministrator"sv}, {36}};
constexpr EndMarkerRule kC0x{{"     \n"sv}, {6}};
constexpr EndMarkerRule kScx{{"\x00\x00\x00\x00\x00\x1A"sv}, {6}};
// The form ending in a line feed is compared first; the one ending in '%' is followed by a comment line.
constexpr EndMarkerRule kLdf{{"\n\\endinput\n"sv, "\n\\endinput%"sv}, {11, 81}};

// True when `exclusion` stands at `at` (bytes missing at the data's end do not stand there).
bool followedBy(ByteReader& bytes, uint64_t at, std::string_view exclusion) {
    std::array<uint8_t, 8> next{};
    const size_t count = std::min(exclusion.size(), next.size());
    return bytes.ReadExact(at, std::span<uint8_t>(next.data(), count)) &&
           std::equal(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(count), exclusion.begin(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

Measurement scanForEnd(ByteReader& bytes, const EndMarkerRule& rule) {
    const uint64_t sectorSize = std::max<uint32_t>(bytes.SectorSize(), 1);
    // The scan gives up after the sector in which the limit is reached; a marker that begins in that sector
    // and runs on into the next is still whole.
    const uint64_t positions = sectorsFor(rule.limitBytes, sectorSize) * sectorSize;
    const size_t patternCount = rule.patterns[1].empty() ? 1 : 2;
    PatternScan scan(bytes, 0, positions, std::span<const std::string_view>(rule.patterns.data(), patternCount));
    uint32_t counted = 0;
    while (const auto match = scan.Next()) {
        const std::string_view pattern = rule.patterns[match->pattern];
        if (!rule.exclusion.empty() && followedBy(bytes, match->offset + pattern.size(), rule.exclusion)) continue;
        if (++counted < rule.occurrence) continue;
        // A marker whose trailing bytes the medium does not hold is a file cut by its end.
        return {std::min(match->offset + rule.bytesAdded[match->pattern], bytes.Limit()), {}};
    }
    if (rule.fallback != nullptr) return scanForEnd(bytes, *rule.fallback);
    return {};
}

}  // namespace

Measurement CheckArj(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kArj); }
Measurement CheckMp1(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kMp1); }
Measurement CheckM1v(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kM1v); }
Measurement CheckFbx(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kFbx); }
Measurement CheckEml(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kEml); }
Measurement CheckHlp(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kHlp); }
Measurement CheckLwp(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kLwp); }
Measurement CheckLso(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kLso); }
Measurement CheckAsx(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kAsx); }
Measurement CheckBkf(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kBkf); }
Measurement CheckMidi(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kMidi); }
Measurement CheckMbx(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kMbx); }
Measurement CheckRa(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kRa); }
// How far a PRM file's end is searched for is the engine's setting (NTFS volumes hold longer ones).
Measurement CheckPrm(ByteReader& bytes, const Candidate& candidate) {
    EndMarkerRule rule = kPrm;
    rule.limitBytes = candidate.prmScanBytes;
    return scanForEnd(bytes, rule);
}
Measurement CheckEmf(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kEmf); }
Measurement CheckFh11(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kFh11); }
Measurement CheckFh9(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kFh9); }
Measurement CheckFh8(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kFh8); }
Measurement CheckEpx(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kEpx); }
Measurement CheckXar(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kXar); }
Measurement CheckSwi(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kSwi); }
Measurement CheckC0x(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kC0x); }
Measurement CheckScx(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kScx); }
Measurement CheckLdf(ByteReader& bytes, const Candidate&) { return scanForEnd(bytes, kLdf); }

}  // namespace kv::carve
