// The built-in start tests, each on one sector, in both engines' orders.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "carve/builtin_signatures.h"

namespace {

using kv::carve::BuiltinIndex;
using kv::carve::BuiltinOrder;

// Sectors after the examined one, as a test sets them; a missing one fails with `failCode`.
struct Following : kv::carve::FollowingSectors {
    // Sectors are keyed by how many sectors they lie ahead of the examined one, and a test fills
    // only the keys a matcher should reach; the compound-file cases, for example, store keys 2 and
    // 3.
    std::map<unsigned, std::vector<uint8_t>> sectors;
    // This code is returned for every key missing from the map; the compound-file test sets 1006
    // so it can see that exact value come back as readError.
    int failCode = 23;
    // On a hit this returns 0 and points `out` at the map's own vector, so the span stays valid
    // only while this object and that entry live. On a miss `out` is left as it was.
    int Read(unsigned ahead, std::span<const uint8_t>& out) override {
        const auto it = sectors.find(ahead);
        if (it == sectors.end()) return failCode;
        out = it->second;
        return 0;
    }
};

// Builds one 512-byte sector of 0xAA and copies each text to its offset without a terminating NUL,
// so {0, "%PDF"} sets just four bytes and every offset plus length must stay within 512.
std::vector<uint8_t> sector(std::initializer_list<std::pair<size_t, std::string>> parts) {
    // 0xAA filler means any zero byte in a sector comes from a part, which is why parts such as
    // "\0MRM"s use the s suffix: a plain "\0MRM" would convert to an empty string and write
    // nothing.
    std::vector<uint8_t> bytes(512, 0xAA);
    for (const auto& [offset, text] : parts) std::memcpy(bytes.data() + offset, text.data(), text.size());
    return bytes;
}

// The three indexes are static, so each is built once and shared by every call.
std::string_view match(BuiltinOrder order, const std::vector<uint8_t>& bytes) {
    static const BuiltinIndex drive(BuiltinOrder::Drive), disk(BuiltinOrder::PhysicalDisk), ntfs(BuiltinOrder::Ntfs);
    // `none` holds no sectors, so any test that reads ahead gets failCode 23 back.
    Following none;
    // Any order other than Drive or Ntfs falls through to the physical-disk index.
    return (order == BuiltinOrder::Drive ? drive : order == BuiltinOrder::Ntfs ? ntfs : disk).Match(bytes, none).code;
}

// One sector and the code each engine order should find for it; an empty code means no built-in
// test accepts the sector.
struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* drive;      // code the drive order finds
    const char* disk;       // code the physical-disk order finds
};

TEST(BuiltinSignatures, EachTestOnOneSector) {
    using namespace std::string_literals;
    // Rows where one pattern contains another (AI over PDF, MIDI over MID, JAR over ZIP) check
    // that the more specific test wins in both orders. CDR is the only row whose two expectations
    // differ.
    const std::vector<Row> rows = {
        {"AI before PDF", sector({{0, "%PDF"}, {35, "Catalog"}}), "AI", "AI"},
        {"plain PDF", sector({{0, "%PDF-1.4"}}), "PDF", "PDF"},
        {"MIDI before MID", sector({{0, "MThd"}, {26, "Creator:"}}), "MIDI", "MIDI"},
        {"plain MID", sector({{0, "MThd"}, {26, "Other"}}), "MID", "MID"},
        {"JAR before ZIP", sector({{0, "PK\x03\x04\x14"s}, {30, "META"}}), "JAR", "JAR"},
        {"ZIP 2.0", sector({{0, "PK\x03\x04\x14"s}}), "ZIP", "ZIP"},
        {"ZIP 1.0", sector({{0, "PK\x03\x04\x0A"s}}), "ZIP", "ZIP"},
        {"ZIP 4.5, an entry of 64-bit sizes", sector({{0, "PK\x03\x04\x2D"s}}), "ZIP", "ZIP"},
        {"PK of another version", sector({{0, "PK\x03\x04\x3F"s}}), "", ""},
        {"X3F", sector({{0, "FOVb"}}), "X3F", "X3F"},
        {"PNG", sector({{0, "\x89PNG\r\n\x1A\n"s}}), "PNG", "PNG"},
        {"MRW", sector({{0, "\0MRM"s}}), "MRW", "MRW"},
        {"RAF", sector({{0, "FUJIFILM"}}), "RAF", "RAF"},
        {"HTML doctype", sector({{0, "<!DOCTYPE html"}}), "HTML", "HTML"},
        {"HTML lower-case doctype", sector({{0, "<!doctype html"}}), "HTML", "HTML"},
        {"HTML lower", sector({{0, "<html>"}}), "HTML", "HTML"},
        {"HTML upper", sector({{0, "<HTML>"}}), "HTML", "HTML"},
        {"WMF placeable", sector({{0, "\xD7\xCD\xC6\x9A\0\0"s}}), "WMF", "WMF"},
        {"CAB", sector({{0, "MSCF"}}), "CAB", "CAB"},
        {"RAR", sector({{0, "Rar!\x1A"s}}), "RAR", "RAR"},
        {"TIFF IIRO", sector({{0, "IIRO"}}), "TIFF", "TIFF"},
        {"TIFF IIRS", sector({{0, "IIRS"}}), "TIFF", "TIFF"},
        {"CRW", sector({{0, "II"}, {6, "HEAPCCDR"}}), "CRW", "CRW"},
        {"MOV moov", sector({{4, "moov"}}), "MOV", "MOV"},
        {"MOV Pkip", sector({{4, "Pkip"}}), "MOV", "MOV"},
        {"XMP", sector({{0, "<x:xmpmeta"}}), "XMP", "XMP"},
        {"J6I", sector({{0, "\x80\x3E" "DSCIM"s}}), "J6I", "J6I"},
        {"MP3 ID3", sector({{0, "ID3"}}), "MP3", "MP3"},
        {"MP3 frame", sector({{0, "\xFF\xFB\xA0\x64\x00"s}}), "MP3", "MP3"},
        {"MP3 frame, other byte", sector({{0, "\xFF\xFB\xA0\x64\x01"s}}), "", ""},
        {"QBB", sector({{0, "\x45\x86\0\0\x06\0\x01\0"s}}), "QBB", "QBB"},
        {"C04", sector({{0, "SXXX50"}, {73, "04"}}), "C04", "C04"},
        {"DWG R14", sector({{0, "AC1014"}}), "DWG", "DWG"},
        {"DWG other version", sector({{0, "AC1018"}}), "", ""},
        {"EMF", sector({{0, "\x01\0\0\0"s}, {41, "EMF"}}), "EMF", "EMF"},
        {"SWI after a length of FF", sector({{1, "\xFF"s}, {257, "\0\x01\0\xFF\xFF\x07\0\x09\0" "CSceneObj"s}}), "SWI", "SWI"},
        {"JP2", sector({{0, "\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14" "ftypjp2"s}}), "JP2", "JP2"},
        {"GZ", sector({{0, "\x1F\x8B\x08\x00"s}}), "GZ", "GZ"},
        {"GZIP", sector({{0, "\x1F\x8B\x08\x08"s}}), "GZIP", "GZIP"},
        {"M4B", sector({{3, " "}, {8, "M4B"}}), "M4B", "M4B"},
        {"AIF", sector({{0, "FORM"}, {26, "\0\x08"s}}), "AIF", "AIF"},
        {"AIFF", sector({{0, "FORM"}, {26, "\0\x10"s}}), "AIFF", "AIFF"},
        {"NSF", sector({{0, "\x1A\0\0\x04\0"s}, {16, "%"}, {43, "\xFF"s}}), "NSF", "NSF"},
        {"LWP", sector({{16, "LWP7"}}), "LWP", "LWP"},
        {"RPT alone", sector({{0, "TZIP"}}), "RPT", "RPT"},
        // CDR is a test of the physical-disk order only.
        {"CDR", sector({{0, "RIFF"}, {8, "CDRA"}, {12, "vrsn"}}), "", "CDR"},
        {"WMF", sector({{0, "\x01\0\x09\0"s}}), "WMF", "WMF"},
        {"DBX", sector({{0, "\xCF\xAD\x12\xFE"s}}), "DBX", "DBX"},
        {"TIFF MMOR", sector({{0, "MMOR"}}), "TIFF", "TIFF"},
        {"MOV mdat", sector({{4, "mdat"}}), "MOV", "MOV"},
        {"MOV free", sector({{4, "free"}}), "MOV", "MOV"},
        {"MOV pnot", sector({{4, "pnot"}}), "MOV", "MOV"},
        {"MOV skip", sector({{4, "skip"}}), "MOV", "MOV"},
        {"MP3 frame 90 54", sector({{0, "\xFF\xFB\x90\x54\x00"s}}), "MP3", "MP3"},
        {"M1V", sector({{0, "\0\0\x01\xB3"s}}), "M1V", "M1V"},
        {"ENL", sector({{0, "\0\0"s}, {4, "\0"s}, {10, "\x60"s}, {21, "\x02"s}, {72, "\xFF\xFF\xFF\xFF"s}}), "ENL", "ENL"},
        {"LDF", sector({{0, "% This is "}}), "LDF", "LDF"},
        {"LDF double", sector({{0, "%% This is"}}), "LDF", "LDF"},
        {"SCX", sector({{0, "0"}, {32, "PLATFORM"}, {64, "UNIQUEID"}}), "SCX", "SCX"},
        {"C01", sector({{0, "SXXX50"}, {73, "01"}}), "C01", "C01"},
        {"C07", sector({{0, "SXXX50"}, {73, "07"}}), "C07", "C07"},
        {"MDX", sector({{0, "\x02"s}, {20, "\x02\0\0\x04\x01\x30\x20\0"s}}), "MDX", "MDX"},
        {"RA", sector({{0, ".ra\xFD\0\x04\0\0.ra4"s}}), "RA", "RA"},
        {"3GPP", sector({{0, "#\n#\t3GPP "s}}), "3GPP", "3GPP"},
        {"3GPP2", sector({{0, "#\n#\t3GPP2 "s}}), "3GPP2", "3GPP2"},
        {"DXF", sector({{0, "  0\r\nSECTION\r\n  2\r\nHEADER"s}}), "DXF", "DXF"},
        {"XAR", sector({{0, "XARA\xA3\xA3\r"s}}), "XAR", "XAR"},
        {"SWF", sector({{0, "FWS"}}), "SWF", "SWF"},
        {"EPX", sector({{0, "<?xml version="}, {23, "<XmlRoot>"}}), "EPX", "EPX"},
        {"FH8", sector({{0, "AGD3"}}), "FH8", "FH8"},
        {"FH9", sector({{0, "AGD4"}}), "FH9", "FH9"},
        {"FH11", sector({{0, "\x1C\x01\0\0\x02\0\x04\x1C"s}}), "FH11", "FH11"},
        {"DBC", sector({{0, "0"}, {12, "\0\0\0\0"s}}), "DBC", "DBC"},
        {"PRM", sector({{0, ".\\\""}}), "PRM", "PRM"},
        {"RM", sector({{0, ".RMF"}}), "RM", "RM"},
        {"MBX", sector({{0, "From ???@???"}}), "MBX", "MBX"},
        {"URL", sector({{0, "[InternetShortcut]"}}), "URL", "URL"},
        {"BKF", sector({{0, "TAPE\0\0\x03\0"s}, {9, "\x02\x0E\x02"s}}), "BKF", "BKF"},
        {"ARJ", sector({{0, "\x60\xEA\x27\0"s}}), "ARJ", "ARJ"},
        {"FBX", sector({{0, "Kaydara FBX Binary"}}), "FBX", "FBX"},
        {"MP1", sector({{0, "####"}, {81, "proc"}}), "MP1", "MP1"},
        {"ASX", sector({{0, "<ASX"}}), "ASX", "ASX"},
        {"DVF", sector({{0, "MS_VOICE"}}), "DVF", "DVF"},
        {"LSO", sector({{0, "\x01\0\x2C\x01LSOB"s}}), "LSO", "LSO"},
        {"WRI", sector({{0, "\x31\xBE\0\0"s}}), "WRI", "WRI"},
        {"EML", sector({{0, "Received"}}), "EML", "EML"},
        {"HLP", sector({{0, "\x04\x12main"s}}), "HLP", "HLP"},
        {"nothing", sector({}), "", ""},
    };
    // Each row runs through both orders, and the row's `what` labels any failure. An expected ""
    // compares equal to an empty code.
    for (const Row& row : rows) {
        EXPECT_EQ(match(BuiltinOrder::Drive, row.bytes), row.drive) << row.what;
        EXPECT_EQ(match(BuiltinOrder::PhysicalDisk, row.bytes), row.disk) << row.what;
    }
}

// The two orders differ where a sector passes two tests: a sector that begins IIRS and holds moov at 4 is
// TIFF by the drive's order (19 before 20) but MOV by the disk's (20 before 19).
TEST(BuiltinSignatures, OrdersDecideBetweenTwoTests) {
    // This sector passes two tests at once: TIFF by "IIRS" at 0 and MOV by "moov" at 4, so only
    // the order picks the result.
    const auto both = sector({{0, "IIRS"}, {4, "moov"}});
    EXPECT_EQ(match(BuiltinOrder::Drive, both), "TIFF");
    EXPECT_EQ(match(BuiltinOrder::PhysicalDisk, both), "MOV");
    const BuiltinIndex drive(BuiltinOrder::Drive), disk(BuiltinOrder::PhysicalDisk);
    // The physical-disk order lists one code more than the drive order.
    EXPECT_EQ(drive.Codes().size(), 73u);
    EXPECT_EQ(disk.Codes().size(), 74u);
    EXPECT_EQ(drive.Codes().front(), "AI");
    EXPECT_EQ(drive.Codes().back(), "RPT");
    EXPECT_EQ(disk.Codes().back(), "AIFF");
    // Index 1 and index 15 pin where the compound family and MIDI sit in the disk order, which
    // differs from the drive order that starts with AI and ends with RPT.
    EXPECT_EQ(disk.Codes()[1], "OFF");   // the compound family right after AI
    EXPECT_EQ(disk.Codes()[15], "MIDI");
    // The NTFS order: CDR first, MIDI before the compound family, the photos and archives late and the
    // four raw and archive starts in lower case; IIRS is TIFF there too.
    const BuiltinIndex ntfs(BuiltinOrder::Ntfs);
    // Codes() is kept in a local so the slices below read from one list.
    const auto codes = ntfs.Codes();
    ASSERT_EQ(codes.size(), 74u);
    // The first four codes of the NTFS order; wrapping each side in a vector lets EXPECT_EQ
    // compare whole sequences.
    EXPECT_EQ(std::vector<std::string_view>(codes.begin(), codes.begin() + 4),
              (std::vector<std::string_view>{"CDR", "MIDI", "URL", "OFF"}));
    // Positions 55 to 59 hold X3F and then the four starts whose codes are lower case in this
    // order.
    EXPECT_EQ(std::vector<std::string_view>(codes.begin() + 55, codes.begin() + 60),
              (std::vector<std::string_view>{"X3F", "png", "zip", "mrw", "raf"}));
    EXPECT_EQ(codes.back(), "J6I");
    EXPECT_EQ(match(BuiltinOrder::Ntfs, both), "TIFF");
    // The same PNG bytes give "png" under NTFS and "PNG" under the drive order, so the case comes
    // from the code each index stores. The literal has no NUL, so it needs no s suffix.
    EXPECT_EQ(match(BuiltinOrder::Ntfs, sector({{0, "\x89PNG\r\n\x1A\n"}})), "png");
    EXPECT_EQ(match(BuiltinOrder::Drive, sector({{0, "\x89PNG\r\n\x1A\n"}})), "PNG");
}

// The compound-file family is classified by the second and third sectors after its start.
TEST(BuiltinSignatures, CompoundFileFamily) {
    using namespace std::string_literals;
    // One drive-order index serves every case, since Match takes its following sectors as an
    // argument.
    const BuiltinIndex index(BuiltinOrder::Drive);
    // The start sector holds the eight compound-file start bytes at offset 0; the rest is 0xAA.
    const auto start = sector({{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s}});
    // Makes a zeroed sector with the two mark bytes at 114 and 115. If `named` is set, it writes
    // "VisioDocumen" one character every second byte from 128 to 150, leaving zero high bytes
    // between them.
    const auto visio = [](uint8_t b114, uint8_t b115, bool named) {
        std::vector<uint8_t> bytes(512, 0);
        bytes[114] = b114;
        bytes[115] = b115;
        const char* name = "VisioDocumen";
        for (int i = 0; named && i < 12; ++i) bytes[128 + 2 * i] = static_cast<uint8_t>(name[i]);
        return bytes;
    };
    // `second` goes to the sector two ahead. `third` goes to three ahead only when it is
    // non-empty.
    struct Case { const char* what; std::vector<uint8_t> second; std::vector<uint8_t> third; const char* code; };
    const std::vector<Case> cases = {
        {"stencil", visio(0xBF, 0x01, true), {}, "VSS"},
        {"template", visio(0xBC, 0x01, true), {}, "VST"},
        {"drawing", visio(0x00, 0x00, false), visio(0, 0, true), "VSD"},
        {"stencil marks without the name", visio(0xBF, 0x01, false), {}, "OFF"},
        {"an office document", visio(0x12, 0x34, true), {}, "OFF"},
    };
    for (const Case& c : cases) {
        Following following;
        following.sectors[2] = c.second;
        // When `third` is empty, key 3 is absent and a read of it would return 23, yet every case
        // still expects readError 0.
        if (!c.third.empty()) following.sectors[3] = c.third;
        // Cases run as follows. With marks BF 01 or BC 01 and the name, the result is VSS or VST.
        // With no marks but the name in the third sector, it is VSD. With the marks but no name,
        // or the name with other marks, it stays OFF.
        const auto found = index.Match(start, following);
        EXPECT_EQ(found.code, c.code) << c.what;
        EXPECT_EQ(found.readError, 0) << c.what;
    }
    // The sectors after it cannot be read: still a compound file, and the error is told.
    Following gone;
    // 1006 differs from the default 23, so the check below shows readError carries the reader's
    // own code rather than a fixed value.
    gone.failCode = 1006;
    // With nothing readable ahead, the start bytes alone still yield OFF, and the failed read's
    // code is reported with it.
    const auto found = index.Match(start, gone);
    EXPECT_EQ(found.code, "OFF");
    EXPECT_EQ(found.readError, 1006);
}

}  // namespace
