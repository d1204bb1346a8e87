// The carving engine over memory: what starts it recognises, how candidates close, names and reports, and
// how it meets cancel, pause, unreadable sectors and a medium that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

#include "carve/carver.h"
#include "kelvane/bytes.h"
#include "kelvane/codes.h"
#include "memory_device.h"
#include "validators/tools.h"
#include "validators/zip_pieces.h"

namespace {

using kv::CarvedFile;
using kv::carve::CarveParameters;
using kv::carve::SignatureList;
using kv::carve::SignatureRecord;
using kv::test::MemoryDevice;

SignatureRecord record(std::string code, std::vector<uint8_t> bytes, int16_t offset = 0) {
    SignatureRecord r;
    r.csTypeCode = std::move(code);
    r.pSignature = std::move(bytes);
    r.sSigOffset = offset;
    return r;
}

// The shipped order's first records.
SignatureList shippedLike() {
    return {record("JPEG", {0xFF, 0xD8, 0xFF}), record("BMP", {'B', 'M'}), record("AVI", {'R', 'I', 'F', 'F'}),
            record("EXE", {'M', 'Z'})};
}

// A small valid JPEG of `dataBytes` bytes of picture data (no FF inside).
std::vector<uint8_t> jpeg(size_t dataBytes) {
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDA, 0x00, 0x02};
    for (size_t i = 0; i < dataBytes; ++i) bytes.push_back(static_cast<uint8_t>(0x10 + i % 0x60));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

std::vector<uint8_t> tagged(const std::string& start, size_t size = 512) {
    std::vector<uint8_t> bytes(size, 0x11);
    std::copy(start.begin(), start.end(), bytes.begin());
    return bytes;
}

struct Outcome {
    int result = -1;
    std::vector<CarvedFile> files;
    std::vector<kv::SectorScanReport> reports;
};

// `observe` sees each report as it is sent.
Outcome carve(MemoryDevice& device, const SignatureList& db, CarveParameters p = {},
              const std::function<void(const kv::SectorScanReport&)>& observe = {}) {
    Outcome run;
    if (p.sectorCount == 0) p.sectorCount = device.Sectors() - p.firstSector;
    if (p.namePrefix.empty()) p.namePrefix = "E\\";
    p.report = [&run, &observe](const kv::SectorScanReport& r) {
        run.reports.push_back(r);
        if (observe) observe(r);
    };
    run.result = kv::carve::CarveSectors(device, db, p, run.files);
    return run;
}

std::vector<std::string> names(const Outcome& run) {
    std::vector<std::string> out;
    for (const auto& f : run.files) out.push_back(f.name);
    return out;
}

TEST(Carver, PhotosAtOddSectorsAreCarvedWhole) {
    MemoryDevice device(std::vector<uint8_t>(40 * 512, 0));
    const auto first = jpeg(3000), second = jpeg(700);
    device.Place(3, first);
    device.Place(13, second);    // begins before the first photo's sectors would have ended on a round figure
    const Outcome run = carve(device, shippedLike());
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0].name, "E\\1.JPEG");
    EXPECT_EQ(run.files[0].startSector, 3u);
    EXPECT_EQ(run.files[0].byteCount, first.size());
    EXPECT_EQ(run.files[0].sectorCount, first.size() / 512);
    EXPECT_EQ(run.files[1].name, "E\\2.JPEG");
    EXPECT_EQ(run.files[1].byteCount, second.size());
}

// Sector 0 may hold a start (a whole disk), and a start there is closed like any other.
TEST(Carver, StartAtSectorZero) {
    MemoryDevice device(std::vector<uint8_t>(20 * 512, 0));
    device.Place(0, jpeg(900));
    device.Place(6, jpeg(100));
    CarveParameters p;
    p.namePrefix = "P2\\";
    p.keepUnknownByGap = false;
    p.builtinOrder = kv::carve::BuiltinOrder::PhysicalDisk;
    const Outcome run = carve(device, shippedLike(), p);
    EXPECT_EQ(names(run), (std::vector<std::string>{"P2\\1.JPEG", "P2\\2.JPEG"}));
    EXPECT_EQ(run.files[0].startSector, 0u);
}

// Every record is compared, the last one too, and the built-in tests after them, however few records.
TEST(Carver, EveryRecordThenTheBuiltins) {
    MemoryDevice device(std::vector<uint8_t>(12 * 512, 0));
    device.Place(2, tagged("LASTSIG"));
    // A whole PNG: its signature, an empty IHDR chunk and IEND.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\0IHDRcrc!\0\0\0\0IENDcrc!", 32);
    device.Place(5, std::vector<uint8_t>(png.begin(), png.end()));
    for (const SignatureList& db : {SignatureList{record("LAST", {'L', 'A', 'S', 'T'})},
                                    SignatureList{record("X", {'X'}), record("LAST", {'L', 'A', 'S', 'T'})},
                                    SignatureList{}}) {
        const Outcome run = carve(device, db);
        std::vector<std::string> expected;
        if (!db.empty()) expected.push_back("E\\1.LAST");
        expected.push_back(db.empty() ? "E\\1.PNG" : "E\\2.PNG");
        EXPECT_EQ(names(run), expected) << db.size();
    }
    // A record ahead of the built-ins decides: a %PDF record names the sector though AI would match it too.
    MemoryDevice pdf(std::vector<uint8_t>(4 * 512, 0));
    auto ai = tagged("%PDF-1.3");
    std::copy_n("Catalog", 7, ai.begin() + 35);
    std::copy_n("%%EOF\n", 6, ai.begin() + 100);   // an Illustrator file is measured as the PDF it is
    pdf.Place(1, ai);
    EXPECT_EQ(names(carve(pdf, {record("DOC", {'%', 'P', 'D', 'F'})})), (std::vector<std::string>{"E\\1.DOC"}));
    EXPECT_EQ(names(carve(pdf, {})), (std::vector<std::string>{"E\\1.AI"}));
}

// A CorelDRAW drawing above 2.2 MB: on a drive the RIFF record meets it first and the header rule measures
// it as a drawing; on a disk its built-in test names it and its row measures it ("CHECK_FILE" 166). Either
// way it is a CDR of the size it states, though a photo starts right behind it.
TEST(Carver, CorelDrawOnADriveAndOnADisk) {
    std::vector<uint8_t> cdr(2'300'000, 0x11);
    std::copy_n("RIFF", 4, cdr.begin());
    kv::storeLe32(cdr, 4, 2'300'000 - 8);
    std::copy_n("CDRvvrsn", 8, cdr.begin() + 8);
    MemoryDevice device(std::vector<uint8_t>(8 * 512, 0));
    device.Place(5, cdr);
    device.Place(device.Sectors(), jpeg(100));
    const Outcome drive = carve(device, shippedLike());
    ASSERT_EQ(drive.files.size(), 2u);
    EXPECT_EQ(drive.files[0].name, "E\\1.CDR");
    EXPECT_EQ(drive.files[0].byteCount, cdr.size());
    CarveParameters p;
    p.keepUnknownByGap = false;
    p.builtinOrder = kv::carve::BuiltinOrder::PhysicalDisk;
    const Outcome disk = carve(device, {}, p);
    ASSERT_FALSE(disk.files.empty());
    EXPECT_EQ(disk.files[0].name, "E\\1.CDR");
    EXPECT_EQ(disk.files[0].byteCount, cdr.size());
    const bool reported = std::any_of(disk.reports.begin(), disk.reports.end(), [](const kv::SectorScanReport& r) {
        return r.kind == kv::report::kCheckFile && r.value == 166;
    });
    EXPECT_TRUE(reported);
}

// A code without a row spans to the next start on a drive; on a disk it only ends the gap before it.
TEST(Carver, GapRuleOnADriveDroppedOnADisk) {
    MemoryDevice device(std::vector<uint8_t>(30 * 512, 0));
    device.Place(4, tagged("DOCX"));
    device.Place(9, jpeg(200));
    const SignatureList db = {record("DOC", {'D', 'O', 'C', 'X'}), record("JPEG", {0xFF, 0xD8, 0xFF})};
    const Outcome drive = carve(device, db);
    ASSERT_EQ(drive.files.size(), 2u);
    EXPECT_EQ(drive.files[0].name, "E\\1.DOC");
    EXPECT_EQ(drive.files[0].byteCount, 5u * 512);
    EXPECT_EQ(drive.files[0].sectorCount, 5u);
    CarveParameters disk;
    disk.keepUnknownByGap = false;
    const Outcome physical = carve(device, db, disk);
    ASSERT_EQ(physical.files.size(), 1u);
    EXPECT_EQ(physical.files[0].name, "E\\1.JPEG");
}

TEST(Carver, FixedHeaderAndEndRows) {
    MemoryDevice device(std::vector<uint8_t>(800 * 512, 0));
    device.Place(1, tagged("\x80\x3E" "DSCIM"));                // J6I
    device.Place(3, tagged("CR2!"));                             // CR2 closed by a later start: never
    // A BMP stating 1,000 bytes: with a gap of one sector it is not whole; with two it is, and keeps 1,000.
    auto bmp = tagged("BM");
    bmp[2] = 0xE8; bmp[3] = 0x03; bmp[4] = 0; bmp[5] = 0;
    bmp[14] = 40; bmp[15] = 0; bmp[16] = 0; bmp[17] = 0;
    device.Place(10, bmp);
    device.Place(11, jpeg(10));
    device.Place(20, bmp);
    device.Place(22, jpeg(10));
    device.Place(700, tagged("CR2!"));                           // the last candidate: kept to the end on a drive
    const SignatureList db = {record("JPEG", {0xFF, 0xD8, 0xFF}), record("BMP", {'B', 'M'}),
                              record("CR2", {'C', 'R', '2', '!'})};
    const Outcome run = carve(device, db);
    EXPECT_EQ(names(run), (std::vector<std::string>{"E\\1.J6I", "E\\2.JPEG", "E\\3.BMP", "E\\4.JPEG", "E\\5.CR2"}));
    ASSERT_EQ(run.files.size(), 5u);
    EXPECT_EQ(run.files[0].byteCount, 196'608u);                 // though the next start is two sectors on
    EXPECT_EQ(run.files[2].byteCount, 1000u);
    EXPECT_EQ(run.files[2].sectorCount, 1u);
    EXPECT_EQ(run.files[4].byteCount, 100u * 512);
    CarveParameters disk;
    disk.keepUnknownByGap = false;
    EXPECT_EQ(carve(device, db, disk).files.size(), 4u);          // the CR2 at the end is dropped on a disk
}

TEST(Carver, ReportsStepsNamesAndCounts) {
    MemoryDevice device(std::vector<uint8_t>(100 * 512, 0));
    device.Place(10, tagged("\xFF\xD8\xFF\xE0 broken"));   // a JPEG start that measures to nothing
    device.Place(20, jpeg(100));
    CarveParameters p;
    p.runBytes = 16 * 512;
    const Outcome run = carve(device, shippedLike(), p);
    std::vector<uint64_t> steps;
    std::vector<std::pair<uint32_t, uint64_t>> checks;
    std::vector<uint32_t> counts;
    for (const auto& r : run.reports) {
        if (r.kind == kv::report::kSetStep) steps.push_back(r.value);
        if (r.kind == kv::report::kCheckFile) checks.emplace_back(r.number, r.value);
        if (r.kind == kv::report::kFileCount) counts.push_back(r.number);
    }
    EXPECT_EQ(steps, (std::vector<uint64_t>{16, 32, 48, 64, 80, 96, 100, 100}));
    // The rejected candidate's number is offered again to the next one.
    EXPECT_EQ(checks, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 9}, {1, 9}}));
    EXPECT_EQ(counts, (std::vector<uint32_t>{1}));
    EXPECT_EQ(names(run), (std::vector<std::string>{"E\\1.JPEG"}));
}

// Validators read a candidate's sectors from the runs the scan holds; the medium is read once, run by run.
TEST(Carver, ValidatorsReadHeldRunsNotTheMediumAgain) {
    MemoryDevice device(std::vector<uint8_t>(64 * 512, 0));
    device.Place(2, jpeg(5000));
    device.Place(40, jpeg(20 * 512));   // from sector 40 to 60, closed by the range's end
    CarveParameters p;
    p.runBytes = 32 * 512;
    const Outcome run = carve(device, shippedLike(), p);
    EXPECT_EQ(device.reads, 2);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0].byteCount, jpeg(5000).size());
    EXPECT_EQ(run.files[1].byteCount, jpeg(20 * 512).size());

    MemoryDevice longer(std::vector<uint8_t>(96 * 512, 0));
    longer.Place(2, jpeg(50 * 512));    // from sector 2 to 52: the candidate closes in the second run
    longer.Place(60, jpeg(10));
    p.runBytes = 16 * 512;
    const Outcome across = carve(longer, shippedLike(), p);
    ASSERT_EQ(across.files.size(), 2u);
    EXPECT_EQ(across.files[0].byteCount, jpeg(50 * 512).size());
    // The four runs read when the photo closed, and once the part of the reader's window past them, which
    // then serves the last two runs: each sector is read once.
    EXPECT_EQ(longer.reads, 5);
}

// A gzip file of three members, the second on a sector boundary of the file, and a ZIP whose second entry's
// local header lies on one: each comes back once, whole; the starts at their own records are no files.
TEST(Carver, StartsAtAFilesOwnRecordsAreNoNewFiles) {
    if (!kv::test::haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    const kv::test::ScratchDir dir("kv_carver_own");
    ASSERT_TRUE(dir.Run("python3 -c '"
                        "import gzip, zipfile\n"
                        "n = next(n for n in range(900, 1024) if len(gzip.compress(b\"x\" * n, 0, mtime=0)) == 1024)\n"
                        "open(\"chain.gz\", \"wb\").write(gzip.compress(b\"x\" * n, 0, mtime=0) +"
                        " gzip.compress(bytes(range(256)) * 40, 9, mtime=0) + gzip.compress(b\"end\" * 900, 9, mtime=0))\n"
                        "z = zipfile.ZipFile(\"own.zip\", \"w\")\n"
                        "z.writestr(zipfile.ZipInfo(\"a\"), b\"x\" * 481)\n"
                        "z.writestr(zipfile.ZipInfo(\"b\"), bytes(range(256)) * 30, zipfile.ZIP_DEFLATED)\n"
                        "z.close()'"));
    const auto chain = kv::test::readFile(dir / "chain.gz");
    const auto zip = kv::test::readFile(dir / "own.zip");
    ASSERT_GT(chain.size(), 1024u);
    ASSERT_GT(zip.size(), 512u);
    MemoryDevice device(std::vector<uint8_t>(64 * 512, 0));
    device.Place(3, chain);
    const uint64_t zipAt = 3 + (chain.size() + 511) / 512;
    device.Place(zipAt, zip);
    device.Place(zipAt + (zip.size() + 511) / 512, jpeg(700));
    const Outcome run = carve(device, shippedLike());
    EXPECT_EQ(names(run), (std::vector<std::string>{"E\\1.GZ", "E\\2.ZIP", "E\\3.JPEG"}));
    ASSERT_EQ(run.files.size(), 3u);
    EXPECT_EQ(run.files[0].byteCount, chain.size());
    EXPECT_EQ(run.files[1].byteCount, zip.size());
}

// Pieces of ZIP records that make the measures search or inflate their stretch at every start in them (the
// memory of the carve serves the starts after the first): no archive is taken from them, and the photo after
// each comes back whole.
TEST(Carver, ThePhotoAfterAZipPieceComesBack) {
    using kv::test::ZipPiece;
    for (const ZipPiece piece : {ZipPiece::DescriptorFlood, ZipPiece::HeadersAlone, ZipPiece::DeflateChain,
                                 ZipPiece::EndRecordFlood}) {
        const auto bytes = kv::test::zipPiece(piece, 256u << 10);
        MemoryDevice device(std::vector<uint8_t>(8 * 512, 0));
        device.Place(8, bytes);
        const uint64_t photoAt = 8 + bytes.size() / 512;
        device.Place(photoAt, jpeg(3000));
        device.Place(device.Sectors(), std::vector<uint8_t>(4096, 0));
        const Outcome run = carve(device, shippedLike());
        EXPECT_EQ(run.result, 0) << kv::test::pieceName(piece);
        ASSERT_EQ(run.files.size(), 1u) << kv::test::pieceName(piece) << ": " << ::testing::PrintToString(names(run));
        EXPECT_EQ(run.files[0].startSector, photoAt) << kv::test::pieceName(piece);
        EXPECT_EQ(run.files[0].byteCount, jpeg(3000).size()) << kv::test::pieceName(piece);
    }
}

// A TIFF start reports the number of its branch: Canon's CR2 20, Sony's SR2 3 and SRF (of a known model) 30;
// other TIFFs report none.
TEST(Carver, TiffStartsReportTheirBranchsNumber) {
    MemoryDevice device(std::vector<uint8_t>(100 * 512, 0));
    const auto tiff = [](size_t at, const std::string& text) {
        auto bytes = tagged(std::string("II*\0\x08\0\0\0", 8));
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    device.Place(10, tiff(8, "CR"));
    device.Place(20, tiff(262, "SONY"));
    auto srf = tiff(268, "SONY");
    const std::string f828 = "DSC-F828";
    std::copy(f828.begin(), f828.end(), srf.begin() + 274);
    device.Place(30, srf);
    device.Place(40, tiff(268, "SONY"));   // a model without a known base
    device.Place(50, tiff(0, "II*"));
    device.Place(60, jpeg(10));
    const Outcome run = carve(device, {record("JPEG", {0xFF, 0xD8, 0xFF}), record("TIFF", {'I', 'I', '*', 0})});
    std::vector<std::pair<uint32_t, uint64_t>> checks;
    for (const auto& r : run.reports)
        if (r.kind == kv::report::kCheckFile) checks.emplace_back(r.number, r.value);
    // The SRF of a known model is kept (its size is the model's base, bounded by the medium): the photo
    // after it is the second file.
    EXPECT_EQ(checks, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 20}, {1, 3}, {1, 30}, {2, 9}}));
    EXPECT_EQ(names(run), (std::vector<std::string>{"E\\1.SRF", "E\\2.JPEG"}));
}

// The NTFS engine's rows and order: a built-in ZIP start is "zip" and measured; a database record typed
// ZIP takes the gap rule and keeps its upper-case code; PDFFF and CR2 have no rows there (gap rule).
TEST(Carver, NtfsRowsNameBuiltinStartsInLowerCase) {
    const auto zip = kv::test::readFile(kv::test::samplesDir() + "/ZIP.zip");
    if (zip.empty()) GTEST_SKIP() << "no samples";
    MemoryDevice device(std::vector<uint8_t>(40 * 512, 0));
    device.Place(3, zip);
    CarveParameters ntfs;
    ntfs.builtinOrder = kv::carve::BuiltinOrder::Ntfs;
    ntfs.rows = kv::carve::RowSet::Ntfs;
    struct Case {
        CarveParameters parameters;
        SignatureList db;
        std::string name;
        uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {ntfs, {}, "E\\1.zip", zip.size()},
        {ntfs, {record("ZIP", {'P', 'K', 3, 4})}, "E\\1.ZIP", 37 * 512},
        {{}, {}, "E\\1.ZIP", zip.size()},
        {ntfs, {record("PDFFF", {'P', 'K', 3, 4})}, "E\\1.PDFFF", 37 * 512},
        {ntfs, {record("CR2", {'P', 'K', 3, 4})}, "E\\1.CR2", 37 * 512},
        {{}, {record("PDFFF", {'P', 'K', 3, 4})}, "", 0},   // no %%EOF: not a PDF
    };
    for (const Case& c : cases) {
        const Outcome run = carve(device, c.db, c.parameters);
        if (c.name.empty()) {
            EXPECT_TRUE(run.files.empty());
            continue;
        }
        ASSERT_EQ(run.files.size(), 1u) << c.name;
        EXPECT_EQ(run.files[0].name, c.name);
        EXPECT_EQ(run.files[0].byteCount, c.bytes) << c.name;
    }
}

// Sectors far above 2^32: the range, the starts and the sizes stay 64-bit.
TEST(Carver, SectorsAbove32Bits) {
    struct Shifted : MemoryDevice {
        using MemoryDevice::MemoryDevice;
        uint64_t base = 5'000'000'000ull;
        int Read(uint64_t sector, std::span<uint8_t> out) override { return MemoryDevice::Read(sector - base, out); }
    };
    Shifted device(std::vector<uint8_t>(20 * 512, 0));
    device.Place(7, jpeg(1500));
    CarveParameters p;
    p.firstSector = device.base;
    p.sectorCount = 20;
    const Outcome run = carve(device, shippedLike(), p);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0].startSector, device.base + 7);
}

// A stop lists every file whose start was found before it, the last one too (no later start closed it),
// each at its own length; what lies past the stop is not listed. Stopped between two runs, and right after
// a start in the middle of a run.
TEST(Carver, AStopListsEveryFileFoundBeforeIt) {
    MemoryDevice device(std::vector<uint8_t>(64 * 512, 0));
    const auto small = jpeg(10), large = jpeg(1200);
    device.Place(2, small);
    device.Place(4, large);
    device.Place(40, jpeg(10));
    struct Case {
        const char* when;
        std::function<bool(const kv::SectorScanReport&)> stopAt;
    } cases[] = {
        {"after the first run", [](const kv::SectorScanReport& r) {
             return r.kind == std::string_view(kv::report::kSetStep) && r.value >= 8;
         }},
        {"at the second start", [](const kv::SectorScanReport& r) {
             return r.kind == std::string_view(kv::report::kFileCount);
         }},
    };
    for (const Case& c : cases) {
        bool stop = false;
        CarveParameters p;
        p.runBytes = 8 * 512;
        p.cancelled = [&stop] { return stop; };
        const Outcome run = carve(device, shippedLike(), p, [&](const kv::SectorScanReport& r) {
            if (c.stopAt(r)) stop = true;
        });
        EXPECT_EQ(run.result, kv::kCancelled) << c.when;
        EXPECT_EQ(names(run), (std::vector<std::string>{"E\\1.JPEG", "E\\2.JPEG"})) << c.when;
        ASSERT_EQ(run.files.size(), 2u) << c.when;
        EXPECT_EQ(run.files[0].byteCount, small.size());
        EXPECT_EQ(run.files[1].startSector, 4u);
        EXPECT_EQ(run.files[1].byteCount, large.size()) << c.when;
    }
}

TEST(Carver, CancelAndPause) {
    MemoryDevice device(std::vector<uint8_t>(64 * 512, 0));
    device.Place(2, jpeg(10));
    device.Place(40, jpeg(10));
    // Paused from the start: nothing is read; a cancel during the pause still ends the scan.
    std::atomic<bool> cancel{false};
    CarveParameters paused;
    paused.paused = [] { return true; };
    paused.cancelled = [&] { return cancel.load(); };
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        cancel = true;
    });
    const Outcome held = carve(device, shippedLike(), paused);
    canceller.join();
    EXPECT_EQ(held.result, kv::kCancelled);
    EXPECT_EQ(device.reads, 0);
}

// An unreadable sector is passed over and the scan goes on (3 at its end); a medium gone ends it.
TEST(Carver, UnreadableSectorsAndAMediumGone) {
    MemoryDevice device(std::vector<uint8_t>(64 * 512, 0));
    device.Place(2, jpeg(10));
    device.Place(40, jpeg(10));
    device.failures[20] = 23;
    CarveParameters p;
    p.runBytes = 32 * 512;
    const Outcome run = carve(device, shippedLike(), p);
    EXPECT_EQ(run.result, kv::kReadError);
    EXPECT_EQ(names(run), (std::vector<std::string>{"E\\1.JPEG", "E\\2.JPEG"}));
    for (const int gone : {2, 1006, 55}) {
        device.failures[20] = gone;
        const Outcome ended = carve(device, shippedLike(), p);
        EXPECT_EQ(ended.result, gone);
        EXPECT_TRUE(ended.files.empty());
    }
}

// A range of no sectors reads nothing and sends only the final step.
TEST(Carver, EmptyRange) {
    MemoryDevice device(std::vector<uint8_t>(4 * 512, 0));
    CarveParameters p;
    p.firstSector = 4;
    Outcome run;
    p.report = [&run](const kv::SectorScanReport& r) { run.reports.push_back(r); };
    EXPECT_EQ(kv::carve::CarveSectors(device, shippedLike(), p, run.files), 0);
    EXPECT_EQ(device.reads, 0);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].value, 0u);
}

}  // namespace

namespace {

// A card as a quick format leaves it: the files one after another, each from a cluster (8 sectors) of its
// own from sector 8 on, then a photo whose start closes the last of them. Answers where each file starts.
std::vector<uint64_t> lay(MemoryDevice& card, const std::vector<std::vector<uint8_t>>& files) {
    std::vector<uint64_t> starts;
    uint64_t sector = 8;
    for (const auto& file : files) {
        card.Place(sector, file);
        starts.push_back(sector);
        sector += (file.size() + 4095) / 4096 * 8;
    }
    card.Place(sector, jpeg(100));
    card.Place(sector + 8, std::vector<uint8_t>(4096, 0));
    return starts;
}

const CarvedFile* fileAt(const Outcome& run, uint64_t sector) {
    for (const auto& file : run.files)
        if (file.startSector == sector) return &file;
    return nullptr;
}

std::vector<uint8_t> firstFile(std::initializer_list<std::string> paths) {
    for (const std::string& path : paths)
        if (auto bytes = kv::test::readFile(path); !bytes.empty()) return bytes;
    return {};
}

}  // namespace

// A PDF followed by a PostScript picture, whose start the scan does not know and which ends with "%%EOF" too:
// the PDF ends at its own last "%%EOF", not at the picture's.
TEST(Carver, PdfFollowedByAnEpsEndsAtItsOwnEnd) {
    const std::string samples = kv::test::samplesDir();
    std::vector<std::vector<uint8_t>> pdfs, pictures;
    for (const std::string& path : {samples + "/PDF.pdf", samples + "/PDF2.pdf",
                                    std::string("/usr/share/doc/libtasn1-doc/libtasn1.pdf")})
        if (auto bytes = kv::test::readFile(path); !bytes.empty()) pdfs.push_back(std::move(bytes));
    for (const std::string& path : {std::string("/usr/share/tcltk/tk8.6/images/logo.eps"), samples + "/PostScript.eps"})
        if (auto bytes = kv::test::readFile(path); !bytes.empty()) pictures.push_back(std::move(bytes));
    if (pdfs.empty() || pictures.empty()) GTEST_SKIP() << "no PDF or EPS files";
    for (const auto& picture : pictures) {
        for (const auto& pdf : pdfs) {
            MemoryDevice card(std::vector<uint8_t>(8 * 512, 0));
            const auto starts = lay(card, {pdf, picture, pdf, picture});
            const Outcome run = carve(card, shippedLike());
            for (const uint64_t at : {starts[0], starts[2]}) {
                const CarvedFile* carved = fileAt(run, at);
                ASSERT_NE(carved, nullptr) << at;
                EXPECT_EQ(carved->byteCount, pdf.size()) << pdf.size() << " then " << picture.size();
            }
        }
    }
}

// A page followed by one whose start the scan does not know ("<?xml") and by one that begins with a
// lower-case doctype: each ends at its own closing tag, the last is found as a page of its own; a page whose
// script writes "</html>" still ends at its own.
TEST(Carver, PagesEndAtTheirOwnClosingTags) {
    const auto page = firstFile({"/usr/share/doc/bc/bc.html", "/usr/share/doc/zlib1g-dev/examples/zlib_how.html",
                                 "/usr/share/doc/ninja-build/manual.html"});
    const auto xml = firstFile({kv::test::samplesDir() + "/HTML.html"});
    auto lower = firstFile({"/usr/share/doc/zlib1g-dev/examples/zlib_how.html", "/usr/share/doc/bc/bc.html"});
    if (page.empty() || xml.empty() || lower.empty()) GTEST_SKIP() << "no pages";
    ASSERT_TRUE(std::string_view(reinterpret_cast<const char*>(xml.data()), 5) == "<?xml");
    ASSERT_TRUE(std::string_view(reinterpret_cast<const char*>(lower.data()), 10) == "<!DOCTYPE ");
    std::memcpy(lower.data(), "<!doctype ", 10);
    // The page with a script that writes the closing tag, right behind its own body tag.
    std::string scripted(page.begin(), page.end());
    const size_t body = scripted.find("<body");
    ASSERT_NE(body, std::string::npos);
    scripted.insert(scripted.find('>', body) + 1, "\n<script>document.write(\"</html>\");</script>\n");
    const std::vector<uint8_t> written(scripted.begin(), scripted.end());

    MemoryDevice card(std::vector<uint8_t>(8 * 512, 0));
    const auto starts = lay(card, {page, xml, lower, written, xml});
    const Outcome run = carve(card, shippedLike());
    const struct {
        uint64_t at;
        size_t size;
    } kWanted[] = {{starts[0], page.size()}, {starts[2], lower.size()}, {starts[3], written.size()}};
    for (const auto& wanted : kWanted) {
        const CarvedFile* carved = fileAt(run, wanted.at);
        ASSERT_NE(carved, nullptr) << wanted.at;
        EXPECT_EQ(carved->byteCount, wanted.size) << wanted.at;
        EXPECT_NE(carved->name.find(".HTML"), std::string::npos);
    }
}

// An image whose size is not whole sectors: a photo cut by its end comes back with the bytes the image holds,
// none from beyond it.
TEST(Carver, NothingPastTheMediumsLastByte) {
    MemoryDevice device(std::vector<uint8_t>(16 * 512, 0));
    const auto photo = jpeg(3000);
    device.Place(10, photo);   // runs to sector 16 and on: the medium ends inside it
    device.mediumBytes = 15 * 512 + 300;
    CarveParameters p;
    p.sectorCount = 16;
    const Outcome run = carve(device, shippedLike(), p);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0].byteCount, 5u * 512 + 300);
}

// A stop while a candidate's end is being searched for far ahead of the scan, and a stop while such a
// candidate is open: from the stop on nothing more is read from the medium, and the candidate is measured
// from what the scan holds.
TEST(Carver, AStopReadsNothingMore) {
    constexpr uint64_t kSectors = 80 * 2048;   // 80 MiB
    struct Case {
        const char* when;
        bool photoAfter;         // a photo's start closes the PDF early in the scan
        uint64_t stopAtSector;   // the stop comes with the first read that reaches here
    } cases[] = {
        {"while the PDF's end is searched for ahead of the scan", true, 20 * 2048},
        {"while the PDF is open", false, 8 * 2048},
    };
    for (const Case& c : cases) {
        MemoryDevice device(std::vector<uint8_t>(kSectors * 512, 0));
        device.Place(2, tagged("%PDF-1.4\n", 4096));   // no end mark: searched for 100 MiB past its gap
        if (c.photoAfter) device.Place(64, jpeg(100));
        bool stop = false;
        uint64_t readAtStop = 0;
        device.onRead = [&](uint64_t sector, uint64_t count) {
            if (!stop && sector + count > c.stopAtSector) {
                stop = true;
                readAtStop = device.bytesRead + count * 512;
            }
        };
        CarveParameters p;
        p.runBytes = 1u << 20;
        p.cancelled = [&stop] { return stop; };
        const Outcome run = carve(device, shippedLike(), p);
        EXPECT_EQ(run.result, kv::kCancelled) << c.when;
        EXPECT_TRUE(stop) << c.when;
        EXPECT_EQ(device.bytesRead, readAtStop) << c.when;
        EXPECT_LT(device.bytesRead, 24u << 20) << c.when;
    }
}
