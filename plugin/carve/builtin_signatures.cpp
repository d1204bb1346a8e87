// The built-in start tests as data. Each test is written as alternatives ('|') of conditions (','), a
// condition being a sector offset and the bytes that must stand there in hexadecimal. Two tests need more
// than fixed bytes: the compound-file family, classified from the sectors after its start, and SWI, whose
// bytes stand after a length that its second byte gives.
#include "carve/builtin_signatures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace kv::carve {

namespace {

// Matches the start of a sector against built-in file-type tests. Each spec text is parsed once,
// on first use, into alternatives of conditions. BuiltinIndex fixes an order of test numbers and
// files each number under every first byte its test can start with. Match then tries only the list
// for the sector's first byte and returns the first test that passes. A compound-file hit is
// narrowed to one family member by reading later sectors through FollowingSectors, and any read
// error is handed back with the code.
enum class Special : uint8_t { None, Compound, Swi };

// code is the name Match returns (CodeOf may lowercase it); an empty spec parses to no
// alternatives, which only the Swi test relies on.
struct TestText {
    std::string_view code;
    std::string_view spec;
    Special special = Special::None;
};

// Numbered from 1 as listed; 74 (CDR) is tried by the physical-disk order alone.
constexpr TestText kTests[] = {
    {"AI", "0:25 50 44 46, 35:43 61 74 61 6C 6F 67"},                               // 1  %PDF ... Catalog
    {"MIDI", "0:4D 54 68 64, 26:43 72 65 61 74 6F 72 3A"},                         // 2  MThd ... Creator:
    {"OFF", "0:D0 CF 11 E0 A1 B1 1A E1", Special::Compound},                        // 3  compound file
    {"JAR", "0:50 4B 03 04, 30:4D 45 54 41"},                                       // 4  PK ... META
    {"X3F", "0:46 4F 56 62"},                                                       // 5  FOVb
    {"PNG", "0:89 50 4E 47 0D 0A 1A 0A"},                                           // 6
    {"ZIP", "0:50 4B 03 04 14 | 0:50 4B 03 04 0A | 0:50 4B 03 04 2D"},              // 7  2.0, 1.0, 4.5 (ZIP64)
    {"MRW", "0:00 4D 52 4D"},                                                       // 8
    {"RAF", "0:46 55 4A 49 46 49 4C 4D"},                                           // 9  FUJIFILM
    {"HTML", "0:3C 21 44 4F 43 54 59 50 45 20 | 0:3C 21 64 6F 63 74 79 70 65 20 | 0:3C 68 74 6D 6C 3E | "
             "0:3C 48 54 4D 4C 3E"},                                                // 10 <!DOCTYPE, <!doctype
    {"WMF", "0:01 00 09 00 | 0:D7 CD C6 9A 00 00"},                                 // 11
    {"CAB", "0:4D 53 43 46"},                                                       // 12 MSCF
    {"DBX", "0:CF AD 12 FE"},                                                       // 13
    {"RAR", "0:52 61 72 21 1A"},                                                    // 14
    {"TIFF", "0:49 49 52 4F | 0:4D 4D 4F 52"},                                      // 15 IIRO, MMOR
    {"CRW", "6:48 45 41 50 43 43 44 52"},                                           // 16 HEAPCCDR
    {"PDF", "0:25 50 44 46"},                                                       // 17
    {"MID", "0:4D 54 68 64"},                                                       // 18
    {"TIFF", "0:49 49 52 53"},                                                      // 19 IIRS
    {"MOV", "4:6D 6F 6F 76 | 4:6D 64 61 74 | 4:66 72 65 65 | 4:70 6E 6F 74 | 4:73 6B 69 70 | 4:50 6B 69 70"},  // 20
    {"XMP", "0:3C 78 3A 78 6D 70 6D 65 74 61"},                                     // 21 <x:xmpmeta
    {"J6I", "0:80 3E 44 53 43 49 4D"},                                              // 22
    {"MP3", "0:49 44 33 | 0:FF FB 90 40 00 | 0:FF FB 90 6C 00 | 0:FF FB A0 64 00 | 0:FF FB 90 74 00 | "
            "0:FF FB 90 4C 00 | 0:FF FB 90 54 00"},                                 // 23
    {"M1V", "0:00 00 01 B3"},                                                       // 24
    {"ENL", "0:00 00, 4:00, 10:60, 21:02, 72:FF FF FF FF"},                         // 25
    {"QBB", "0:45 86 00 00 06 00 01 00"},                                           // 26
    {"LDF", "0:25 20 54 68 69 73 20 69 73 20 | 0:25 25 20 54 68 69 73 20 69 73"},   // 27
    {"SCX", "0:30, 32:50 4C 41 54 46 4F 52 4D, 64:55 4E 49 51 55 45 49 44"},        // 28
    {"C01", "0:53 58 58 58 35 30, 73:30 31"},                                       // 29
    {"C02", "0:53 58 58 58 35 30, 73:30 32"},                                       // 30
    {"C03", "0:53 58 58 58 35 30, 73:30 33"},                                       // 31
    {"C04", "0:53 58 58 58 35 30, 73:30 34"},                                       // 32
    {"C05", "0:53 58 58 58 35 30, 73:30 35"},                                       // 33
    {"C06", "0:53 58 58 58 35 30, 73:30 36"},                                       // 34
    {"C07", "0:53 58 58 58 35 30, 73:30 37"},                                       // 35
    {"DWG", "0:41 43 31 30 30 39 | 0:41 43 31 30 31 32 | 0:41 43 31 30 31 34 | 0:41 43 31 30 31 35"},  // 36
    {"MDX", "0:02, 20:02 00 00 04 01 30 20 00"},                                    // 37
    {"RA", "0:2E 72 61 FD 00 04 00 00 2E 72 61 34"},                                // 38
    {"3GPP", "0:23 0A 23 09 33 47 50 50 20"},                                       // 39
    {"3GPP2", "0:23 0A 23 09 33 47 50 50 32 20"},                                   // 40
    {"DXF", "0:20 20 30 0D 0A 53 45 43 54 49 4F 4E 0D 0A 20 20 32 0D 0A 48 45 41 44 45 52"},  // 41
    {"EMF", "0:01 00 00 00, 41:45 4D 46"},                                          // 42
    {"SWI", "", Special::Swi},                                                      // 43
    {"XAR", "0:58 41 52 41 A3 A3 0D"},                                              // 44
    {"SWF", "0:46 57 53"},                                                          // 45
    {"EPX", "0:3C 3F 78 6D 6C 20 76 65 72 73 69 6F 6E 3D, 23:3C 58 6D 6C 52 6F 6F 74 3E"},  // 46
    {"FH8", "0:41 47 44 33"},                                                       // 47
    {"FH9", "0:41 47 44 34"},                                                       // 48
    {"FH11", "0:1C 01 00 00 02 00 04 1C"},                                          // 49
    {"JP2", "0:00 00 00 0C 6A 50 20 20 0D 0A 87 0A 00 00 00 14 66 74 79 70 6A 70 32"},  // 50
    {"DBC", "0:30, 12:00 00 00 00"},                                                // 51
    {"PRM", "0:2E 5C 22"},                                                          // 52
    {"RM", "0:2E 52 4D 46"},                                                        // 53
    {"MBX", "0:46 72 6F 6D 20 3F 3F 3F 40 3F 3F 3F"},                               // 54
    {"URL", "0:5B 49 6E 74 65 72 6E 65 74 53 68 6F 72 74 63 75 74 5D"},             // 55
    {"GZ", "0:1F 8B 08 00"},                                                        // 56
    {"GZIP", "0:1F 8B 08 08"},                                                      // 57
    {"BKF", "0:54 41 50 45 00 00 03 00, 9:02 0E 02"},                               // 58
    {"ARJ", "0:60 EA 27 00"},                                                       // 59
    {"FBX", "0:4B 61 79 64 61 72 61 20 46 42 58 20 42 69 6E 61 72 79"},             // 60
    {"MP1", "0:23 23 23 23, 81:70 72 6F 63"},                                       // 61
    {"ASX", "0:3C 41 53 58 | 0:3C 61 73 78"},                                       // 62
    {"M4B", "3:20, 8:4D 34 42"},                                                    // 63
    {"AIF", "0:46 4F 52 4D, 26:00 08"},                                             // 64
    {"DVF", "0:4D 53 5F 56 4F 49 43 45"},                                           // 65
    {"LSO", "0:01 00 2C 01 4C 53 4F 42"},                                           // 66
    {"AIFF", "0:46 4F 52 4D, 26:00 10"},                                            // 67
    {"WRI", "0:31 BE 00 00"},                                                       // 68
    {"EML", "0:52 65 63 65 69 76 65 64"},                                           // 69
    {"NSF", "0:1A 00 00 03 00, 16:25, 43:FF | 0:1A 00 00 04 00, 16:25, 43:FF"},     // 70
    {"HLP", "0:04 12 6D 61 69 6E"},                                                 // 71
    {"LWP", "16:4C 57 50 37"},                                                      // 72
    {"RPT", "0:54 5A 49 50"},                                                       // 73
    {"CDR", "0:52 49 46 46, 8:43 44 52, 12:76 72 73 6E"},                           // 74 RIFF CDR vrsn
};
// 74 tests; the default order loops while n < kTestCount, so it stops at 73 and never includes
// CDR.
constexpr size_t kTestCount = std::size(kTests);

// The drive engine tries 1 to 73 in order; the physical-disk engine its own order, with CDR.
constexpr uint8_t kPhysicalOrder[] = {
    1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 2, 18, 20, 19, 21, 17, 23, 22, 24, 25, 27, 26, 28,
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 74, 45, 44, 46, 49, 48, 47, 50, 52, 51, 54,
    53, 55, 56, 57, 58, 62, 63, 68, 59, 60, 66, 61, 69, 70, 71, 72, 73, 64, 65, 67};

// The NTFS engine's order: CDR first, the compound family early, the photo and archive types late.
constexpr uint8_t kNtfsOrder[] = {
    74, 2,  55, 3,  24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 42, 43, 45, 36, 44, 41, 46, 47, 48,
    49, 50, 37, 1,  38, 39, 40, 52, 51, 57, 53, 54, 56, 4,  58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
    69, 70, 71, 72, 73, 5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 22};
// Checks only that the NTFS order has one entry per test, not that each number appears once.
static_assert(std::size(kNtfsOrder) == std::size(kTests));

// offset is a byte position within the sector, read as decimal; bytes are raw values decoded from
// the hex pairs.
struct Condition {
    uint16_t offset;
    std::string bytes;
};
using Alternative = std::vector<Condition>;
// Parsed form of a TestText; numbers in the orders are 1-based positions in tests(), hence the
// number - 1 lookups.
struct Test {
    std::string_view code;
    Special special;
    std::vector<Alternative> alternatives;
};

// The caller has already checked isxdigit. c | 0x20 lowercases A to F: 'B' (0x42) becomes 'b'
// (0x62), and 'b' - 'a' + 10 gives 11.
uint8_t hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

// "0:25 50, 35:43 | 0:..." into alternatives of conditions; the texts above are the only input.
std::vector<Alternative> parseSpec(std::string_view spec) {
    // Starts with one empty alternative so the conditions before any '|' have somewhere to go.
    std::vector<Alternative> alternatives(1);
    size_t i = 0;
    while (i < spec.size()) {
        const char c = spec[i];
        if (c == ' ' || c == ',') { ++i; continue; }
        if (c == '|') { alternatives.emplace_back(); ++i; continue; }
        // Decimal digits up to ':': "35:43" gives 3 * 10 + 5 = 35.
        uint16_t offset = 0;
        while (i < spec.size() && spec[i] != ':') offset = static_cast<uint16_t>(offset * 10 + (spec[i++] - '0'));
        // Skips the ':' itself.
        ++i;  // ':'
        std::string bytes;
        for (;;) {
            while (i < spec.size() && spec[i] == ' ') ++i;
            // Stops when fewer than two characters remain, when the next pair is not hex, or when
            // the pair is followed by ':'. The last check keeps a two-digit offset such as the 12
            // of "12:00" from being read as a byte.
            if (i + 1 >= spec.size() || !std::isxdigit(static_cast<unsigned char>(spec[i])) ||
                !std::isxdigit(static_cast<unsigned char>(spec[i + 1])) ||
                (i + 2 < spec.size() && spec[i + 2] == ':'))
                break;
            // High digit shifted by four and ORed with the low one: '8','9' gives 0x89.
            bytes.push_back(static_cast<char>(hexValue(spec[i]) << 4 | hexValue(spec[i + 1])));
            i += 2;
        }
        // Every condition is attached to the alternative opened last, so ',' and ' ' only separate
        // and '|' alone starts a new alternative.
        alternatives.back().push_back({offset, std::move(bytes)});
    }
    // An empty spec (SWI) leaves one empty alternative; clearing it stops an empty all_of from
    // passing every sector.
    if (alternatives.size() == 1 && alternatives[0].empty()) alternatives.clear();
    return alternatives;
}

// Parsed once by a function-local static, so the first caller pays and concurrent first calls are
// serialised by the language.
const std::vector<Test>& tests() {
    static const std::vector<Test> parsed = [] {
        std::vector<Test> out;
        for (const TestText& text : kTests) out.push_back({text.code, text.special, parseSpec(text.spec)});
        return out;
    }();
    return parsed;
}

// Compares the length against sector.size() - offset only after offset <= size is known, so the
// subtraction cannot wrap. A 512-byte sector with offset 81 and 4 bytes passes both checks (4 <=
// 431).
bool holds(std::span<const uint8_t> sector, const Condition& condition) {
    return condition.offset <= sector.size() && condition.bytes.size() <= sector.size() - condition.offset &&
           std::memcmp(sector.data() + condition.offset, condition.bytes.data(), condition.bytes.size()) == 0;
}

// Byte 1 is a length, and the fixed tail starts right after it: sector[1] = 16 puts the tail at
// 18, so the sector needs 18 + sizeof(kTail) bytes.
bool passesSwi(std::span<const uint8_t> sector) {
    static constexpr uint8_t kTail[] = {0x00, 0x01, 0x00, 0xFF, 0xFF, 0x07, 0x00, 0x09, 0x00,
                                        'C',  'S',  'c',  'e',  'n',  'e',  'O',  'b',  'j'};
    if (sector.size() < 2) return false;
    const size_t at = size_t{sector[1]} + 2;
    return at <= sector.size() && sizeof(kTail) <= sector.size() - at && std::memcmp(sector.data() + at, kTail, sizeof(kTail)) == 0;
}

// The twelve characters "VisioDocumen" as the low bytes of UTF-16 at 128, 130 ... 150.
bool holdsVisioName(std::span<const uint8_t> sector) {
    // Only the 12 visible characters are compared; the terminating NUL of kName is never read.
    static constexpr char kName[] = "VisioDocumen";
    // The last byte read is 128 + 2 * 11 = 150, so 151 bytes are needed.
    if (sector.size() < 151) return false;
    for (size_t i = 0; i < 12; ++i)
        if (sector[128 + 2 * i] != static_cast<uint8_t>(kName[i])) return false;
    return true;
}

// Which byte values a test's sectors may begin with; all of them when one alternative leaves byte 0 open.
std::array<bool, 256> firstBytes(const Test& test) {
    // A boolean per byte value, so an alternative sharing a first byte with another (ZIP's three
    // all begin with 50) files the test only once.
    std::array<bool, 256> may{};
    // SWI fixes nothing at byte 0, so it must be tried whatever the sector starts with.
    bool open = test.special == Special::Swi || test.alternatives.empty();
    for (const Alternative& alternative : test.alternatives) {
        const auto at0 = std::find_if(alternative.begin(), alternative.end(),
                                      [](const Condition& c) { return c.offset == 0 && !c.bytes.empty(); });
        // An alternative with no non-empty condition at offset 0 (CRW at 6, MOV at 4, LWP at 16,
        // M4B at 3) leaves the first byte free.
        if (at0 == alternative.end()) open = true;
        else may[static_cast<uint8_t>(at0->bytes[0])] = true;
    }
    // An open test lands in all 256 lists and is tried for every sector.
    if (open) may.fill(true);
    return may;
}

}  // namespace

// Uses bytes 114 and 115 of the sector from Read(2), together with the Visio name, to pick VSS or
// VST. When both bytes are zero it reads sector 3 and looks for the name there to return VSD.
// Everything else, including a sector shorter than 151 bytes, stays "OFF". readError is reset
// first so the caller sees only this call's failure.
std::string_view classifyCompoundFile(std::span<const uint8_t> secondAfter, FollowingSectors& following, int& readError) {
    readError = 0;
    if (secondAfter.size() < 151) return "OFF";
    const uint8_t b114 = secondAfter[114], b115 = secondAfter[115];
    const bool named = holdsVisioName(secondAfter);
    if (b114 == 0xBF && b115 == 0x01 && named) return "VSS";
    if ((b114 == 0xBE || b114 == 0xBC || b114 == 0xBB) && b115 == 0x01 && named) return "VST";
    if (b114 == 0x00 && b115 == 0x00) {
        std::span<const uint8_t> third;
        // A failed read of the third sector still answers "OFF", but passes the error on.
        if (const int error = following.Read(3, third); error != 0) {
            readError = error;
            return "OFF";
        }
        if (holdsVisioName(third)) return "VSD";
    }
    return "OFF";
}

// Lowercase codes are used only for the NTFS order; see CodeOf.
BuiltinIndex::BuiltinIndex(BuiltinOrder order) : m_bLowerCaseRaws(order == BuiltinOrder::Ntfs) {
    if (order == BuiltinOrder::PhysicalDisk) {
        m_Order.assign(std::begin(kPhysicalOrder), std::end(kPhysicalOrder));
    } else if (order == BuiltinOrder::Ntfs) {
        m_Order.assign(std::begin(kNtfsOrder), std::end(kNtfsOrder));
    } else {
        // n runs from 1 while below 74, so the drive order is 1 to 73 without CDR.
        for (uint8_t n = 1; n < kTestCount; ++n) m_Order.push_back(n);   // 1 .. 73
    }
    // Lists are filled in m_Order sequence, so within each first-byte list the tests keep the
    // engine's order.
    for (const uint8_t number : m_Order) {
        const std::array<bool, 256> may = firstBytes(tests()[number - 1]);
        for (size_t b = 0; b < 256; ++b)
            if (may[b]) m_ByFirst[b].push_back(number);
    }
}

// Returns an empty match for an empty sector or when no test passes; otherwise the first passing
// test in order decides.
BuiltinMatch BuiltinIndex::Match(std::span<const uint8_t> sector, FollowingSectors& following) const {
    if (sector.empty()) return {};
    // Only tests that can start with this byte, plus the open ones, are tried.
    for (const uint8_t number : m_ByFirst[sector[0]]) {
        const Test& test = tests()[number - 1];
        bool passed = false;
        if (test.special == Special::Swi) {
            passed = passesSwi(sector);
        } else {
            // A test passes when any alternative has all of its conditions hold; with no
            // alternatives, any_of is false.
            passed = std::any_of(test.alternatives.begin(), test.alternatives.end(), [&](const Alternative& a) {
                return std::all_of(a.begin(), a.end(), [&](const Condition& c) { return holds(sector, c); });
            });
        }
        // Order matters here: JAR (4) and AI (1) come before ZIP (7) and PDF (17) in every order
        // shown, so the narrower test claims the sector first.
        if (!passed) continue;
        if (test.special == Special::Compound) {
            // A compound file is always one of its family: no later test sees it.
            // A family member whose following sectors cannot be read is still a compound file.
            std::span<const uint8_t> second;
            // If the second sector cannot be read, the sector is still reported as a compound
            // file, together with the read error.
            if (const int error = following.Read(2, second); error != 0) return {"OFF", error};
            int error = 0;
            const std::string_view code = classifyCompoundFile(second, following, error);
            return {code, error};
        }
        // Tests other than the compound family end here with no error.
        return {CodeOf(number), 0};
    }
    return {};
}

// In the NTFS order tests 6 to 9 report lowercase codes; every other number, and every other
// order, uses the table's code.
std::string_view BuiltinIndex::CodeOf(uint8_t number) const {
    if (m_bLowerCaseRaws) {
        switch (number) {
        case 6: return "png";
        case 7: return "zip";
        case 8: return "mrw";
        case 9: return "raf";
        default: break;
        }
    }
    // number is 1-based, so it must be between 1 and 74.
    return tests()[number - 1].code;
}

// Codes come out in trial order with the same case rules as Match, so a code can repeat (TIFF is
// both 15 and 19).
std::vector<std::string_view> BuiltinIndex::Codes() const {
    std::vector<std::string_view> codes;
    for (const uint8_t number : m_Order) codes.push_back(CodeOf(number));
    return codes;
}

}  // namespace kv::carve
