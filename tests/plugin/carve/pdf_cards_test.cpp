// PDFs measured from what the scan noted of their gaps: the lengths that reading the gap again gives, with
// the gap not read again; and cards of real PDFs, cut and whole, lone and packed, carved with the card read
// about once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "carve/carver.h"
#include "carve/validators/validators.h"
#include "memory_device.h"
#include "validators/tools.h"

namespace {

using kv::carve::ByteReader;
using kv::carve::Candidate;
using kv::carve::CheckPdf;

constexpr uint64_t kMiB = 1u << 20;

// A medium of zeros but for the pieces put on it, however large: cards of hundreds of MiB in little memory.
class SparseDevice : public kv::carve::SectorDevice {
public:
    explicit SparseDevice(uint64_t bytes) : m_uBytes(bytes) {}
    uint32_t SectorSize() const override { return 512; }
    int Read(uint64_t sector, std::span<uint8_t> out) override {
        bytesRead += out.size();
        if (sector * 512 > m_uBytes || out.size() > m_uBytes - sector * 512) return 23;
        Copy(sector * 512, out);
        return 0;
    }
    // The bytes from `offset` on, as they lie (no read counted).
    void Copy(uint64_t offset, std::span<uint8_t> out) const {
        std::fill(out.begin(), out.end(), 0);
        for (const auto& [at, bytes] : m_Pieces) {
            if (at >= offset + out.size() || at + bytes.size() <= offset) continue;
            const uint64_t from = std::max(at, offset);
            const uint64_t to = std::min(at + bytes.size(), offset + out.size());
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from - at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(to - at),
                      out.begin() + static_cast<std::ptrdiff_t>(from - offset));
        }
    }
    void Put(uint64_t offset, std::vector<uint8_t> bytes) { m_Pieces[offset] = std::move(bytes); }
    uint64_t Bytes() const { return m_uBytes; }

    uint64_t bytesRead = 0;

private:
    uint64_t m_uBytes;
    std::map<uint64_t, std::vector<uint8_t>> m_Pieces;
};

std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// An incremental update behind a PDF: a table of its own and a trailer whose "startxref" names it.
std::vector<uint8_t> updated(std::vector<uint8_t> pdf) {
    const size_t table = pdf.size() + 1;
    const auto update = textBytes("\nxref\n0 1\n0000000000 65535 f \ntrailer<</Size 1>>\nstartxref\n" +
                                std::to_string(table) + "\n%%EOF\n");
    pdf.insert(pdf.end(), update.begin(), update.end());
    return pdf;
}

// A table and the trailer that names it, `tableAt` bytes into a PDF: the table first, then the trailer.
std::vector<uint8_t> table() { return textBytes("\nxref\n0 1\n0000000000 65535 f \ntrailer<</Size 1>>\n"); }
std::vector<uint8_t> trailer(uint64_t tableAt) {
    return textBytes("startxref\n" + std::to_string(tableAt + 1) + "\n%%EOF\n");
}

struct Measured {
    uint64_t length = 0;
    uint64_t bytesRead = 0;
};

// CheckPdf for a PDF at byte 0 of `device` whose gap is `gapBytes`, from the medium alone or with the notes
// taken of the gap's bytes (handed over in pieces of an odd size, as runs and sectors come).
Measured measure(SparseDevice& device, uint64_t gapBytes, bool noted) {
    std::unique_ptr<kv::carve::PassNotes> notes;
    if (noted) {
        notes = kv::carve::NotePdf();
        std::vector<uint8_t> piece(3 * kMiB + 512);
        for (uint64_t at = 0; at < gapBytes; at += piece.size()) {
            const std::span<uint8_t> part = std::span<uint8_t>(piece).first(std::min<uint64_t>(piece.size(), gapBytes - at));
            device.Copy(at, part);
            notes->Pass(part);
        }
    }
    device.bytesRead = 0;
    ByteReader reader(device, 0, device.Bytes());
    Candidate candidate;
    candidate.gapBytes = gapBytes;
    candidate.notes = notes.get();
    return {CheckPdf(reader, candidate).length, device.bytesRead};
}

// What the notes stand for: ends within the gap, beyond its first 256 MiB, beyond the gap, marks across
// the gap's end and across 256 MiB, and no end at all. The gap is not read again; beyond it, only as far as
// the end lies.
TEST(CheckPdf, FromTheNotesOfItsGapAsFromItsBytes) {
    const auto sample = kv::test::readFile(kv::test::samplesDir() + "/PDF.pdf");
    const auto eps = kv::test::readFile(kv::test::samplesDir() + "/PostScript.eps");
    if (sample.empty() || eps.empty()) GTEST_SKIP() << "no samples";
    const auto update = updated(sample);
    const uint64_t far = 270 * kMiB;   // past the first 256 MiB of a gap
    struct Case {
        const char* what;
        std::map<uint64_t, std::vector<uint8_t>> pieces;
        uint64_t gapBytes;
        uint64_t length;        // 0: not a PDF it can end
        uint64_t mostRead;      // with the notes
    };
    const std::vector<Case> cases = {
        {"alone on an emptied card", {{0, sample}}, 300 * kMiB, sample.size(), 3 * kMiB},
        {"updated, a picture behind it", {{0, update}, {update.size() + 100, eps}}, 70 * kMiB, update.size(), 3 * kMiB},
        {"its end past 256 MiB", {{0, textBytes("%PDF-1.4\n")}, {far, table()}, {far + 64, trailer(far)}}, 400 * kMiB,
         far + 64 + trailer(far).size(), 3 * kMiB},
        {"its end past a gap of 300 MiB", {{0, textBytes("%PDF-1.4\n")}, {320 * kMiB, table()},
                                           {320 * kMiB + 64, trailer(320 * kMiB)}},
         300 * kMiB, 320 * kMiB + 64 + trailer(320 * kMiB).size() - 1, 23 * kMiB},   // no line end past the gap
        {"its trailer across the gap's end", {{0, textBytes("%PDF-1.4\n")}, {280 * kMiB, table()},
                                              {300 * kMiB - 4, trailer(280 * kMiB)}},
         300 * kMiB, 300 * kMiB - 4 + trailer(280 * kMiB).size() - 1, 4 * kMiB},
        {"an end across 256 MiB, then one of its own", {{0, textBytes("%PDF-1.4\n")}, {250 * kMiB, table()},
                                                        {256 * kMiB - 2 - 20, trailer(250 * kMiB)},
                                                        {260 * kMiB, table()}, {260 * kMiB + 64, trailer(260 * kMiB)}},
         290 * kMiB, 260 * kMiB + 64 + trailer(260 * kMiB).size(), 3 * kMiB},
        {"no end at all", {{0, textBytes("%PDF-1.4\n" + std::string(3000, 'q'))}}, 300 * kMiB, 0, 60 * kMiB},
    };
    for (const Case& c : cases) {
        SparseDevice device(c.gapBytes + 120 * kMiB);
        for (const auto& [at, bytes] : c.pieces) device.Put(at, bytes);
        const Measured read = measure(device, c.gapBytes, false);
        const Measured noted = measure(device, c.gapBytes, true);
        EXPECT_EQ(read.length, c.length) << c.what;
        EXPECT_EQ(noted.length, read.length) << c.what;
        EXPECT_LE(noted.bytesRead, c.mostRead) << c.what;
    }
}

// A card in the sparse medium: PDFs put at sectors, carved by the built-in start tests.
struct Card {
    explicit Card(uint64_t bytes) : device(bytes) {}
    SparseDevice device;
    std::vector<std::pair<uint64_t, uint64_t>> whole;   // start sector and size of each whole PDF
    uint64_t sector = 2048;
    void Put(std::vector<uint8_t> bytes, bool isWhole, uint64_t gapBytes = 0) {
        if (isWhole) whole.emplace_back(sector, bytes.size());
        const uint64_t sectors = (bytes.size() + 511) / 512 + gapBytes / 512;
        device.Put(sector * 512, std::move(bytes));
        sector += sectors;
    }
};

void carveAndCheck(Card& card, const char* what) {
    kv::carve::CarveParameters p;
    p.sectorCount = card.device.Bytes() / 512;
    p.namePrefix = "E\\";
    std::vector<kv::CarvedFile> carved;
    card.device.bytesRead = 0;
    EXPECT_EQ(kv::carve::CarveSectors(card.device, {}, p, carved), 0) << what;
    for (const auto& [start, size] : card.whole) {
        const auto file = std::find_if(carved.begin(), carved.end(), [&](const auto& f) { return f.startSector == start; });
        ASSERT_NE(file, carved.end()) << what << ": nothing at sector " << start;
        EXPECT_EQ(file->byteCount, size) << what << ": " << file->name;
    }
    EXPECT_LE(card.device.bytesRead, card.device.Bytes() * 6 / 5)
        << what << ": " << card.device.bytesRead << " bytes read of " << card.device.Bytes();
}

// Real PDFs (the samples, Debian's documents, a linearized and an updated one) cut at points of their middle
// and whole, packed and apart, and one whole PDF alone on an emptied card: the whole ones come back whole, the
// picture behind one is not taken in, and the card is read at most 1.2 times.
TEST(Carver, PdfCardsAreReadAboutOnce) {
    const std::string samples = kv::test::samplesDir();
    std::vector<std::vector<uint8_t>> pdfs;
    for (const std::string& path : {samples + "/PDF.pdf", samples + "/PDF2.pdf",
                                    std::string("/usr/share/doc/libtasn1-doc/libtasn1.pdf"),
                                    std::string("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf")})
        if (auto bytes = kv::test::readFile(path); !bytes.empty()) pdfs.push_back(std::move(bytes));
    const auto eps = kv::test::readFile(samples + "/PostScript.eps");
    if (pdfs.size() < 2 || eps.empty()) GTEST_SKIP() << "no samples";
    const kv::test::ScratchDir dir("kv_pdf_cards");
    if (kv::test::haveTool("qpdf") && dir.Run("qpdf --linearize '" + samples + "/PDF.pdf' lin.pdf"))
        pdfs.push_back(kv::test::readFile(dir / "lin.pdf"));
    pdfs.push_back(updated(pdfs.back()));

    const auto cut = [](const std::vector<uint8_t>& pdf, size_t n) {
        return std::vector<uint8_t>(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(pdf.size() * (2 + n % 7) / 10));
    };
    for (const uint64_t gap : {uint64_t{0}, 5 * kMiB, 29 * kMiB}) {
        Card card(gap == 29 * kMiB ? 720 * kMiB : 320 * kMiB);
        for (size_t n = 0; n < 16; ++n) card.Put(cut(pdfs[n % pdfs.size()], n), false, gap);
        for (const auto& pdf : pdfs) card.Put(pdf, true, gap);
        card.Put(pdfs.front(), true);
        card.Put(eps, false, gap);
        carveAndCheck(card, gap == 0 ? "packed" : gap == 5 * kMiB ? "5 MiB apart" : "29 MiB apart");
    }
    Card lone(320 * kMiB);
    lone.Put(pdfs.back(), true);
    carveAndCheck(lone, "alone");
}

}  // namespace
