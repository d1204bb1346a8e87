// The end-marker scan: each type's marker, the match that ends the file (first, second, third), the bytes
// after it, what may not follow it, markers across sector and reader-window boundaries, the limits, and the
// second pattern of FH8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure.h"

namespace {

using kv::carve::Measure;
using kv::test::measureAt;

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kFill = 0x77;

// `size` filler bytes with `marker` written at each of `at`.
Bytes withMarkers(size_t size, std::string_view marker, std::initializer_list<size_t> at) {
    Bytes b(size, kFill);
    for (const size_t offset : at) std::copy(marker.begin(), marker.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

using namespace std::string_view_literals;

struct Member {
    const char* name;
    Measure measure;
    std::string_view marker;
    uint32_t occurrence;
    uint64_t added;
};

const Member kMembers[] = {
    {"ARJ", kv::carve::CheckArj, "\x60\xEA\x00\x00"sv, 1, 4},
    {"MP1", kv::carve::CheckMp1, "#\r\n\x1A"sv, 1, 4},
    {"M1V", kv::carve::CheckM1v, "\x00\x00\x01\xB7"sv, 1, 4},
    {"FBX", kv::carve::CheckFbx, "\xF8\x5A\x8C\x6A\xDE\xF5\xD9\x7E\xEC\xE9\x0C\xE3\x75\x8F\x29\x0B"sv, 2, 16},
    {"EML", kv::carve::CheckEml, "Issue"sv, 2, 61},
    {"HLP", kv::carve::CheckHlp, "\x10\x00"sv, 1, 2},
    {"LWP", kv::carve::CheckLwp, "CM\xA5Hdr"sv, 1, 23},
    {"LSO", kv::carve::CheckLso, "\x00\x1D\x00\x00\x1A"sv, 1, 17},
    {"ASX upper", kv::carve::CheckAsx, "</ASX>"sv, 1, 7},
    {"ASX lower", kv::carve::CheckAsx, "</asx>"sv, 1, 7},
    {"BKF", kv::carve::CheckBkf, "SFMB"sv, 3, 1024},
    {"MIDI", kv::carve::CheckMidi, "\x00\xFF\x2F\x00"sv, 1, 4},
    {"MBX", kv::carve::CheckMbx, "\r\n</html>\r\n"sv, 1, 11},
    {"RA", kv::carve::CheckRa, "ra4\x00\x00\x00\x08"sv, 1, 15},
    {"PRM", kv::carve::CheckPrm, "6i 6.5i\n\x00"sv, 1, 8},
    {"EMF", kv::carve::CheckEmf, "\x10\x00\x00\x00\x14\x00\x00\x00"sv, 1, 8},
    {"FH11", kv::carve::CheckFh11, "FlateDecode"sv, 1, 36},
    {"FH9", kv::carve::CheckFh9, "PRVWAGD2"sv, 1, 12},
    {"FH8", kv::carve::CheckFh8, "PRVWAGD2"sv, 1, 12},
    {"FH8 second pattern", kv::carve::CheckFh8, "\x41\x01\x1D\xFF\xFF\xFF\xFF"sv, 1, 7},
    {"EPX", kv::carve::CheckEpx, "/XmlRoot>\r\n"sv, 1, 11},
    {"XAR", kv::carve::CheckXar, "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"sv, 1, 18},
    {"SWI", kv::carve::CheckSwi, "TALVO1\rAdministrator"sv, 1, 36},
    {"C01-C07", kv::carve::CheckC0x, "     \n"sv, 1, 6},
    {"SCX", kv::carve::CheckScx, "\x00\x00\x00\x00\x00\x1A"sv, 1, 6},
    {"LDF", kv::carve::CheckLdf, "\n\\endinput\n"sv, 1, 11},
    {"LDF with a comment", kv::carve::CheckLdf, "\n\\endinput%"sv, 1, 81},
};

// The counted match ends the file wherever it lies: inside a sector, across a sector boundary, across the
// reader's 1 MiB windows; one match fewer never ends it.
TEST(EndMarker, EachMemberEndsAtItsCountedMatch) {
    const size_t window = kv::carve::ByteReader::kWindowBytes;
    for (const Member& m : kMembers) {
        for (const size_t last : {size_t{700}, size_t{512 * 7 - 2}, size_t{512 * 7 - m.marker.size() + 1}, window - 3}) {
            // Earlier matches well before the last, never overlapping it.
            std::vector<size_t> at;
            for (uint32_t i = 1; i < m.occurrence; ++i) at.push_back(40 * i);
            at.push_back(last);
            Bytes b(last + 3000, kFill);
            for (const size_t offset : at)
                std::copy(m.marker.begin(), m.marker.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
            EXPECT_EQ(measureAt(m.measure, b).length, last + m.added) << m.name << " at " << last;
            if (m.occurrence > 1) {
                // Without the last, the earlier matches alone are not the end.
                std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(last), m.marker.size(), kFill);
                EXPECT_EQ(measureAt(m.measure, b).length, 0u) << m.name << " short of its count";
            }
        }
        EXPECT_EQ(measureAt(m.measure, Bytes(5000, kFill)).length, 0u) << m.name << " without its marker";
    }
}

TEST(EndMarker, AnotherTrackOrMessageAfterTheMarkerIsNotTheEnd) {
    // Two MIDI tracks: the first's end of track is followed by "MTrk", straddling a sector boundary too.
    for (const size_t first : {size_t{100}, size_t{506}, size_t{510}}) {
        Bytes midi = withMarkers(3000, "\x00\xFF\x2F\x00MTrk"sv, {first});
        std::copy_n("\x00\xFF\x2F\x00", 4, midi.begin() + 2000);
        EXPECT_EQ(measureAt(kv::carve::CheckMidi, midi).length, 2004u) << first;
    }
    Bytes mailbox = withMarkers(3000, "\r\n</html>\r\nFrom"sv, {300});
    std::copy_n("\r\n</html>\r\n", 11, mailbox.begin() + 1500);
    EXPECT_EQ(measureAt(kv::carve::CheckMbx, mailbox).length, 1511u);
    // The exclusion must follow at once.
    Bytes late = withMarkers(3000, "\r\n</html>\r\n From"sv, {300});
    EXPECT_EQ(measureAt(kv::carve::CheckMbx, late).length, 311u);
}

TEST(EndMarker, OtherCasesAndOverlappingMatches) {
    EXPECT_EQ(measureAt(kv::carve::CheckAsx, withMarkers(2000, "</Asx>"sv, {100})).length, 0u);
    // The scan moves one byte at a time: in a run of eight zeros before 1A the marker is the last five.
    Bytes scx = withMarkers(2000, "\x00\x00\x00\x00\x00\x00\x00\x00\x1A"sv, {900});
    EXPECT_EQ(measureAt(kv::carve::CheckScx, scx).length, 903u + 6);
    // Three "SFMB" back to back: the third ends the file.
    EXPECT_EQ(measureAt(kv::carve::CheckBkf, withMarkers(5000, "SFMBSFMBSFMB"sv, {64})).length, 72u + 1024);
}

TEST(EndMarker, Fh8FallsBackToItsSecondPatternFromTheStart) {
    const std::string_view preview = "PRVWAGD2"sv, footer = "\x41\x01\x1D\xFF\xFF\xFF\xFF"sv;
    Bytes both = withMarkers(4000, footer, {200});
    std::copy(preview.begin(), preview.end(), both.begin() + 3000);
    EXPECT_EQ(measureAt(kv::carve::CheckFh8, both).length, 3012u);   // the first pattern wins wherever it lies
    EXPECT_EQ(measureAt(kv::carve::CheckFh9, withMarkers(4000, footer, {200})).length, 0u);   // FH9 has no second
}

// The scan looks through whole sectors until the limit is reached; a marker that begins in the last of
// them is found even when it runs on into the next.
TEST(EndMarker, LimitsInWholeSectors) {
    struct Case {
        const char* name;
        Measure measure;
        std::string_view marker;
        uint64_t limitSectors;
    };
    const Case cases[] = {
        {"ARJ", kv::carve::CheckArj, "\x60\xEA\x00\x00"sv, 51'200},
        {"PRM", kv::carve::CheckPrm, "6i 6.5i\n\x00"sv, 4'297},   // 2,200,000 bytes end inside the 4,297th
        {"BKF", kv::carve::CheckBkf, "SFMB"sv, 20'480},
    };
    for (const Case& c : cases) {
        const uint64_t end = c.limitSectors * 512;
        const uint32_t count = c.measure == kv::carve::CheckBkf ? 3 : 1;
        for (const uint64_t at : {end - 2, end}) {
            Bytes b(static_cast<size_t>(end + 4096), kFill);
            for (uint32_t i = 1; i < count; ++i) std::copy_n("SFMB", 4, b.begin() + 100 * i);
            std::copy(c.marker.begin(), c.marker.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
            const uint64_t added = c.measure == kv::carve::CheckArj ? 4 : c.measure == kv::carve::CheckPrm ? 8 : 1024;
            EXPECT_EQ(measureAt(c.measure, b).length, at < end ? at + added : 0) << c.name << " at " << at;
        }
    }
}

// How far a PRM file's end is searched for is the engine's setting: a file of 3,000,000 bytes is found with
// the NTFS engine's 26,214,400 and not with the default 2,200,000.
TEST(EndMarker, PrmSearchesAsFarAsTheEngineSays) {
    const Bytes prm = withMarkers(3'100'000, "6i 6.5i\n\x00"sv, {3'000'000});
    EXPECT_EQ(measureAt(kv::carve::CheckPrm, prm).length, 0u);
    kv::test::MemoryDevice device({});
    device.Place(3, prm);
    kv::carve::ByteReader reader(device, 3, (device.Sectors() - 3) * 512);
    kv::carve::Candidate ntfs;
    ntfs.prmScanBytes = 26'214'400;
    EXPECT_EQ(kv::carve::CheckPrm(reader, ntfs).length, 3'000'008u);
}

TEST(EndMarker, BytesAfterTheMarkerPastTheMediumEndAreCutThere) {
    const Bytes bkf = withMarkers(1000, "SFMB"sv, {10, 20, 900});
    EXPECT_EQ(measureAt(kv::carve::CheckBkf, bkf, 0).length, kv::test::roundedUp(1000));
}

TEST(EndMarker, FourKiBSectors) {
    const Bytes arj = withMarkers(20'000, "\x60\xEA\x00\x00"sv, {4096 * 3 - 1});
    EXPECT_EQ(measureAt(kv::carve::CheckArj, arj, 4096, UINT64_MAX, 4096).length, 4096u * 3 + 3);
}

}  // namespace
