// ZIP by the end record its central directory leads to, RAR 4 and 5 by their end blocks, CAB and DBX by the
// size their header states, bounded by the medium.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "carve/validators/memory.h"
#include "measure.h"
#include "tools.h"
#include "zip_pieces.h"

namespace {

using kv::carve::CheckCab;
using kv::carve::CheckDbx;
using kv::carve::CheckRar;
using kv::carve::CheckZip;
using kv::test::measureAt;
using kv::test::roundedUp;
using kv::test::sample;

TEST(CheckZip, Samples) {
    for (const char* file : {"ZIP.zip"}) {
        const auto bytes = sample(file);
        if (bytes.empty()) GTEST_SKIP() << "no samples";
        EXPECT_EQ(measureAt(CheckZip, bytes).length, bytes.size()) << file;
    }
}

// zip's archives: a comment after the end record, a stored inner archive (its end record comes first and
// points elsewhere), one of 25 MiB.
TEST(CheckZip, ZipMadeArchives) {
    if (!kv::test::haveTool("zip")) GTEST_SKIP() << "zip is not installed";
    const kv::test::ScratchDir dir("kv_zip");
    ASSERT_TRUE(dir.Run("seq 1 5000 > a.txt && head -c 3000 /dev/urandom > b.bin"));
    ASSERT_TRUE(dir.Run("zip -q inner.zip a.txt b.bin && echo 'a comment of the archive' | zip -q -z commented.zip a.txt"));
    ASSERT_TRUE(dir.Run("zip -q -0 outer.zip inner.zip a.txt"));
    ASSERT_TRUE(dir.Run("head -c 26214400 /dev/urandom > big.bin && zip -q -0 big.zip big.bin a.txt"));
    // ZIP64 by zip: 64-bit records throughout, and of its standard input written to a file, where the 64-bit
    // end record and its locator stand before an end record whose fields fit.
    ASSERT_TRUE(dir.Run("zip -q -fz fz.zip a.txt b.bin && cat a.txt b.bin | zip -q - - > stdin.zip"));
    for (const char* file : {"inner.zip", "commented.zip", "outer.zip", "big.zip", "fz.zip", "stdin.zip"}) {
        const auto bytes = kv::test::readFile(dir / file);
        EXPECT_EQ(measureAt(CheckZip, bytes).length, bytes.size()) << file;
    }
}

TEST(CheckZip, SmallAndBroken) {
    // One entry of 30 bytes of data, its central header, the end record at byte 136.
    std::vector<uint8_t> zip(158);
    std::memcpy(zip.data(), "PK\x03\x04\x14", 5);
    zip[26] = 1;                                       // name length
    std::memcpy(zip.data() + 61, "PK\x01\x02", 4);     // central directory at 61, 75 bytes
    std::memcpy(zip.data() + 136, "PK\x05\x06", 4);
    zip[136 + 8] = 1, zip[136 + 10] = 1, zip[136 + 12] = 75, zip[136 + 16] = 61;
    EXPECT_EQ(measureAt(CheckZip, zip).length, 158u);
    zip[136 + 16] = 60;   // the directory does not lead to this record
    EXPECT_EQ(measureAt(CheckZip, zip).length, 0u);
}

// The small archive above with a ZIP64 end record and its locator before its end record, as zip writes them:
// the 64-bit record states the directory; where the two records disagree, or the locator leads nowhere, the
// end record closes nothing.
TEST(CheckZip, Zip64EndRecordsAgree) {
    const auto put = [](std::vector<uint8_t>& b, size_t at, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    constexpr size_t kRecord = 136, kLocator = 192, kEnd = 212;
    const auto archive = [&] {
        std::vector<uint8_t> zip(kEnd + 22);
        std::memcpy(zip.data(), "PK\x03\x04\x2D", 5);
        zip[26] = 1;
        std::memcpy(zip.data() + 61, "PK\x01\x02", 4);
        std::memcpy(zip.data() + kRecord, "PK\x06\x06", 4);
        put(zip, kRecord + 4, 44, 8);
        put(zip, kRecord + 24, 1, 8), put(zip, kRecord + 32, 1, 8);
        put(zip, kRecord + 40, 75, 8), put(zip, kRecord + 48, 61, 8);
        std::memcpy(zip.data() + kLocator, "PK\x06\x07", 4);
        put(zip, kLocator + 8, kRecord, 8), put(zip, kLocator + 16, 1, 4);
        std::memcpy(zip.data() + kEnd, "PK\x05\x06", 4);
        put(zip, kEnd + 8, 1, 2), put(zip, kEnd + 10, 1, 2);
        put(zip, kEnd + 12, 75, 4), put(zip, kEnd + 16, 61, 4);
        return zip;
    };
    struct Field {
        size_t at;
        uint64_t value;
        size_t width;
    };
    const struct {
        const char* layout;
        std::vector<Field> fields;
        bool whole;
    } kCases[] = {
        {"32-bit fields that fit", {{kEnd + 8, 1, 2}}, true},
        {"32-bit offset all ones", {{kEnd + 16, 0xFFFFFFFF, 4}}, true},
        {"32-bit size all ones", {{kEnd + 12, 0xFFFFFFFF, 4}}, true},
        {"32-bit counts all ones", {{kEnd + 8, 0xFFFF, 2}, {kEnd + 10, 0xFFFF, 2}}, true},
        {"32-bit offset disagrees", {{kEnd + 16, 60, 4}}, false},
        {"32-bit count disagrees", {{kEnd + 10, 2, 2}}, false},
        {"64-bit offset misses the directory", {{kRecord + 48, 60, 8}}, false},
        {"64-bit count past what the directory holds", {{kRecord + 32, 1ull << 40, 8}}, false},
        // Two central headers take 92 bytes at least; the directory has 75.
        {"64-bit counts that agree, more than the directory's bytes hold",
         {{kRecord + 24, 2, 8}, {kRecord + 32, 2, 8}, {kEnd + 8, 0xFFFF, 2}, {kEnd + 10, 0xFFFF, 2}},
         false},
        {"64-bit record longer than its place", {{kRecord + 4, 45, 8}}, false},
        {"locator points after the record's start", {{kLocator + 8, kRecord + 1, 8}}, false},
        {"locator points past itself", {{kLocator + 8, UINT64_MAX - 8, 8}}, false},
        {"locator names a second disk", {{kLocator + 16, 2, 4}}, false},
    };
    for (const auto& c : kCases) {
        auto zip = archive();
        for (const Field& f : c.fields) put(zip, f.at, f.value, f.width);
        EXPECT_EQ(measureAt(CheckZip, zip).length, c.whole ? zip.size() : 0u) << c.layout;
    }
}

// Archives that Python's zipfile writes, each laid out to show one way of reaching the end record: the
// second entry's local header on a sector boundary, entries whose sizes follow their data (written to a
// pipe), ZIP64 records, a comment, and two archives back to back.
class ZipLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::test::haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
        std::ofstream(dir / "make.py") << R"(
import io, os, random, subprocess, sys, zipfile
random.seed(7)
text = b"".join(b"line %d of the help page\n" % i for i in range(20000))
noise = random.randbytes(70000)
def write(name, entries, **kw):
    with zipfile.ZipFile(name, "w", **kw) as z:
        for entry, data, method in entries:
            z.writestr(zipfile.ZipInfo(entry), data, compress_type=method)
# 30 bytes of header, a one-letter name and 481 bytes of data: the second local header is at byte 512.
write("boundary.zip", [("a", b"x" * 481, zipfile.ZIP_STORED), ("b.txt", text, zipfile.ZIP_DEFLATED),
                       ("c.bin", noise, zipfile.ZIP_STORED)])
class Pipe(io.RawIOBase):
    def __init__(self, f, signed=True): self.f, self.signed = f, signed
    def writable(self): return True
    def write(self, b):
        # Descriptors left without their signature; zipfile counts its offsets by what the pipe took.
        if not self.signed and len(b) in (16, 24) and bytes(b[:4]) == b"PK\x07\x08": b = b[4:]
        self.f.write(b); return len(b)
# Written to a pipe, each entry's sizes in a descriptor after its data; with force_zip64 the local headers
# carry the ZIP64 extra field and the descriptors 64-bit sizes. zeroed: the local headers' 32-bit sizes 0
# beside the extra field, as other writers leave them.
def piped(name, method, zip64, entries, signed=True, zeroed=False, **kw):
    with open(name, "wb") as f:
        with zipfile.ZipFile(Pipe(f, signed), "w", method, **kw) as z:
            for entry, data in entries:
                with z.open(entry, "w", force_zip64=zip64) as e: e.write(data)
    if zeroed:
        b = bytearray(open(name, "rb").read())
        for info in zipfile.ZipFile(name).infolist():
            b[info.header_offset + 18:info.header_offset + 26] = bytes(8)
        open(name, "wb").write(b)
if sys.argv[1:] == ["large"]:
    # 1 MB and 30 MB: the end record lies farther past the first descriptor than bytes that are no record
    # are searched; deflate level 0 keeps the second entry as long.
    large = [("one.bin", random.randbytes(1000000)), ("thirty.bin", random.randbytes(30000000))]
    piped("large-stored64.zip", zipfile.ZIP_STORED, True, large)
    piped("large-stored64-zeroed.zip", zipfile.ZIP_STORED, True, large, zeroed=True)
    piped("large-deflated64-zeroed.zip", zipfile.ZIP_DEFLATED, True, large, zeroed=True, compresslevel=0)
    sys.exit(0)
if sys.argv[1:] == ["huge"]:
    piped("huge-stored64.zip", zipfile.ZIP_STORED, True, [("one.bin", random.randbytes(1000)), ("huge.bin", bytes(70 << 20))])
    sys.exit(0)
small = [("text.txt", text), ("noise.bin", noise), ("small.txt", b"small")]
piped("piped-stored.zip", zipfile.ZIP_STORED, False, small)
piped("piped-stored64.zip", zipfile.ZIP_STORED, True, small)
piped("piped-stored64-zeroed.zip", zipfile.ZIP_STORED, True, small, zeroed=True)
piped("piped-deflated64.zip", zipfile.ZIP_DEFLATED, True, small)
piped("piped-deflated64-zeroed.zip", zipfile.ZIP_DEFLATED, True, small, zeroed=True)
piped("piped-deflated-unsigned.zip", zipfile.ZIP_DEFLATED, False, small, signed=False)
piped("piped-deflated64-unsigned.zip", zipfile.ZIP_DEFLATED, True, small, signed=False)
with open("streamed.zip", "wb") as f:
    with zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("text.txt", text)
        with z.open("noise.bin", "w") as e: e.write(noise)
        with z.open("small.txt", "w") as e: e.write(b"small")
with zipfile.ZipFile("zip64.zip", "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("text.txt", "w", force_zip64=True) as e: e.write(text)
    with z.open("noise.bin", "w", force_zip64=True) as e: e.write(noise)
with zipfile.ZipFile("commented.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("text.txt", text)
    z.comment = b"an archive's comment"
with open("twice.zip", "wb") as f:
    f.write(open("commented.zip", "rb").read() + open("boundary.zip", "rb").read())
)";
        ASSERT_TRUE(dir.Run("python3 make.py"));
    }
    std::vector<uint8_t> file(const std::string& name) const { return kv::test::readFile(dir / name); }
    kv::test::ScratchDir dir{"kv_zip_layouts"};
};

TEST_F(ZipLayouts, EachToItsEndRecord) {
    const struct {
        const char* file;
        size_t length;   // 0: the whole file
    } kCases[] = {{"boundary.zip", 0},
                  {"streamed.zip", 0},
                  {"zip64.zip", 0},
                  {"commented.zip", 0},
                  {"twice.zip", file("commented.zip").size()},
                  {"piped-stored.zip", 0},
                  {"piped-stored64.zip", 0},
                  {"piped-stored64-zeroed.zip", 0},
                  {"piped-deflated64.zip", 0},
                  {"piped-deflated64-zeroed.zip", 0},
                  {"piped-deflated-unsigned.zip", 0},
                  {"piped-deflated64-unsigned.zip", 0}};
    for (const auto& c : kCases) {
        const auto bytes = file(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(measureAt(CheckZip, bytes).length, c.length == 0 ? bytes.size() : c.length) << c.file;
    }
}

// Written to a pipe with 64-bit descriptors, an entry longer than the search for an end record past bytes
// that are no record: each descriptor must be read as wide as its entry's extra field makes it.
TEST_F(ZipLayouts, PipedZip64EntriesPastTheSearch) {
    ASSERT_TRUE(dir.Run("python3 make.py large"));
    for (const char* name : {"large-stored64.zip", "large-stored64-zeroed.zip", "large-deflated64-zeroed.zip"}) {
        const auto bytes = file(name);
        ASSERT_GT(bytes.size(), 31'000'000u) << name;
        const auto measured = measureAt(CheckZip, bytes);
        EXPECT_EQ(measured.length, bytes.size()) << name;
        EXPECT_EQ(measured.ownRecords.size(), 1u) << name;
    }
}

// Written to a pipe, a stored 64-bit entry longer than 64 MiB after a small one: its descriptor is found however
// far on it lies, and the archive comes back whole, the entry before it too.
TEST_F(ZipLayouts, PipedStoredEntryOver64MiB) {
    ASSERT_TRUE(dir.Run("python3 make.py huge"));
    const auto bytes = file("huge-stored64.zip");
    ASSERT_GT(bytes.size(), 70u << 20);
    const auto measured = measureAt(CheckZip, bytes);
    EXPECT_EQ(measured.length, bytes.size());
    EXPECT_EQ(measured.ownRecords.size(), 1u);
}

// zip writing to a pipe puts each entry's sizes in a descriptor after its data; encrypted entries cannot be
// inflated, so their descriptors are found by the sizes they state.
TEST(CheckZip, StreamedByZipPlainAndEncrypted) {
    if (!kv::test::haveTool("zip")) GTEST_SKIP() << "zip is not installed";
    const kv::test::ScratchDir dir("kv_zip_streamed");
    ASSERT_TRUE(dir.Run("seq 1 30000 > a.txt && head -c 100000 /dev/urandom > b.bin"));
    ASSERT_TRUE(dir.Run("zip -q - a.txt b.bin | cat > plain.zip && zip -q -P secret - a.txt b.bin | cat > encrypted.zip"));
    for (const char* file : {"plain.zip", "encrypted.zip"}) {
        const auto bytes = kv::test::readFile(dir / file);
        ASSERT_FALSE(bytes.empty()) << file;
        ASSERT_EQ(bytes[6] & 0x08, 0x08) << file << " has no data descriptors";
        const auto measured = measureAt(CheckZip, bytes);
        EXPECT_EQ(measured.length, bytes.size()) << file;
        EXPECT_EQ(measured.ownRecords.size(), 1u) << file;
    }
}

// The second entry's local header, as a start of its own: the archive's end record names another start, so it
// ends nothing there; the archive lists that header as its own record.
TEST_F(ZipLayouts, AnEntrysHeaderIsNoArchiveOfItsOwn) {
    const auto bytes = file("boundary.zip");
    const auto whole = measureAt(CheckZip, bytes);
    ASSERT_EQ(whole.ownRecords.size(), 2u);   // the entries after the first
    EXPECT_EQ(whole.ownRecords[0], 512u);
    const std::vector<uint8_t> inner(bytes.begin() + 512, bytes.end());
    EXPECT_EQ(measureAt(CheckZip, inner).length, 0u);
    // Streamed entries are walked by their deflate streams; their headers are listed too.
    EXPECT_EQ(measureAt(CheckZip, file("streamed.zip")).ownRecords.size(), 2u);
}

// The bytes the measures of every start in a piece read (each sector that begins a local header, one carve's
// memory for them all, as the engine measures them), the piece followed by other data; none of them is an
// archive.
uint64_t readOverStarts(kv::test::ZipPiece piece, size_t bytes) {
    kv::test::MemoryDevice device(kv::test::zipPiece(piece, bytes));
    device.Place(device.Sectors(), std::vector<uint8_t>(4096, 0x5A));
    kv::carve::CarveMemory memory;
    uint64_t read = 0;
    for (uint64_t sector = 0; sector < device.Sectors(); ++sector) {
        if (std::memcmp(device.bytes().data() + sector * 512, "PK\x03\x04\x14", 5) != 0) continue;
        kv::carve::ByteReader reader(device, sector, (device.Sectors() - sector) * 512);
        kv::carve::Candidate candidate;
        candidate.gapBytes = reader.Limit();
        candidate.memory = &memory;
        candidate.mediumOffset = sector * 512;
        EXPECT_EQ(CheckZip(reader, candidate).length, 0u) << kv::test::pieceName(piece) << " at sector " << sector;
        read += reader.Handed();
    }
    return read;
}

// Pieces that once made each false descriptor or end record start the search again, each start search its
// stretch again, each deflate start inflate to the chain's end: the bytes the measures read grow with the
// piece, not with its square, and stay within a few times its size.
TEST(CheckZip, PiecesCostWorkInProportionToTheirSize) {
    using kv::test::ZipPiece;
    constexpr size_t kPiece = 256u << 10;
    for (const ZipPiece piece : {ZipPiece::DescriptorFlood, ZipPiece::HeadersAlone, ZipPiece::DeflateChain,
                                 ZipPiece::EndRecordFlood}) {
        const uint64_t once = readOverStarts(piece, kPiece);
        const uint64_t twice = readOverStarts(piece, 2 * kPiece);
        EXPECT_LE(twice, once * 5 / 2) << kv::test::pieceName(piece) << ": " << once << " then " << twice;
        // A deflate start is handed its input a piece at a time, up to a block the chain's first start inflated;
        // a search looks at the few bytes after each mark it meets.
        const uint64_t bound = piece == ZipPiece::DeflateChain ? (2 * kPiece / 512) * (64u << 10) : 10 * 2 * kPiece;
        EXPECT_LE(twice, bound) << kv::test::pieceName(piece);
    }
}

// A RAR 4 archive: marker, archive header, one file of `data` bytes, the end block.
std::vector<uint8_t> rar4(uint32_t data) {
    std::vector<uint8_t> b{'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    const uint8_t archive[] = {0x90, 0xCF, 0x73, 0x00, 0x00, 0x0D, 0x00, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), std::begin(archive), std::end(archive));
    std::vector<uint8_t> file(32 + 5);
    file[2] = 0x74, file[3] = 0x00, file[4] = 0x80, file[5] = static_cast<uint8_t>(file.size());
    for (int i = 0; i < 4; ++i) file[7 + i] = static_cast<uint8_t>(data >> (8 * i));
    file[26] = 5;
    std::memcpy(file.data() + 32, "a.txt", 5);
    b.insert(b.end(), file.begin(), file.end());
    b.insert(b.end(), data, 0x2E);
    const uint8_t end[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
    b.insert(b.end(), std::begin(end), std::end(end));
    return b;
}

TEST(CheckRar, Rar4AndRar5ToTheirEndBlocks) {
    const auto rar5 = sample("ZIP.rar");
    if (!rar5.empty()) {
        EXPECT_EQ(measureAt(CheckRar, rar5).length, rar5.size());   // rejected before
    }
    for (const uint32_t data : {10u, 452u, 455u, 30'000'000u}) {   // the end block across a sector boundary too
        const auto archive = rar4(data);
        EXPECT_EQ(measureAt(CheckRar, archive).length, archive.size()) << data;
    }
    auto broken = rar4(100);
    broken[7 + 13 + 2] = 0x20;   // no block type
    EXPECT_EQ(measureAt(CheckRar, broken).length, 0u);
}

// A file block whose 64-bit packed size takes the walk past 2^64 back into its own header, where an end block
// is made to stand: no archive, as in RAR 5.
TEST(CheckRar, Rar4SizeThatWrapsIsNoArchive) {
    auto archive = rar4(0);
    constexpr size_t kFile = 7 + 13;
    archive[kFile + 3] = 0x00, archive[kFile + 4] = 0x81;   // sizes follow, 64-bit
    for (size_t i = 0; i < 4; ++i) archive[kFile + 7 + i] = archive[kFile + 32 + i] = 0xFF;
    // One byte before the header's end: "a block" whose type byte is the end block's.
    const size_t wrapped = kFile + 37 - 1;
    archive[wrapped + 2] = 0x7B, archive[wrapped + 5] = 7, archive[wrapped + 6] = 0;
    EXPECT_EQ(measureAt(CheckRar, archive).length, 0u);
}

TEST(CheckCab, GcabMadeAndBoundedByTheMedium) {
    if (!kv::test::haveTool("gcab")) GTEST_SKIP() << "gcab is not installed";
    const kv::test::ScratchDir dir("kv_cab");
    ASSERT_TRUE(dir.Run("seq 1 20000 > a.txt && head -c 5000 /dev/urandom > b.bin && gcab -c -z c.cab a.txt b.bin"));
    const auto bytes = kv::test::readFile(dir / "c.cab");
    EXPECT_EQ(measureAt(CheckCab, bytes).length, bytes.size());
    auto cut = bytes;
    cut.resize(1000);
    EXPECT_EQ(measureAt(CheckCab, cut, 0).length, roundedUp(1000));   // stops at the medium's end
}

TEST(CheckDbx, ByTheSizeAtByte124) {
    std::vector<uint8_t> dbx(512);
    const uint8_t key[] = {0xCF, 0xAD, 0x12, 0xFE};
    std::memcpy(dbx.data(), key, 4);
    dbx[124] = 0x00, dbx[125] = 0x30;   // 12,288 bytes
    EXPECT_EQ(measureAt(CheckDbx, dbx, 20'000).length, 12'288u);
    EXPECT_EQ(measureAt(CheckDbx, dbx, 0).length, 512u);
    dbx[0] = 0;
    EXPECT_EQ(measureAt(CheckDbx, dbx).length, 0u);
}

}  // namespace
