// QuickTime and MPEG-4 files by their top-level atoms (64-bit sizes, every published top-level type, no size
// cap), M4B by the same walk, and the 3GPP texts by their vendor block.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::Check3gpp;
using kv::carve::Check3gpp2;
using kv::carve::CheckM4b;
using kv::carve::CheckMov;
using kv::test::measureAt;
using kv::test::sample;

// One atom: its 32-bit size (or 1 and the 64-bit size), its type and filler up to the size (or the header
// alone).
std::vector<uint8_t> atom(const std::string& type, uint64_t size, bool wide = false, bool filled = true) {
    std::vector<uint8_t> b;
    const auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    };
    put32(wide ? 1 : static_cast<uint32_t>(size));
    b.insert(b.end(), type.begin(), type.end());
    if (wide) {
        put32(static_cast<uint32_t>(size >> 32));
        put32(static_cast<uint32_t>(size));
    }
    if (filled) b.resize(std::max<uint64_t>(size, b.size()), 0x11);
    return b;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint8_t> ftyp(const std::string& brand, uint32_t size = 32) {
    auto b = atom("ftyp", size);
    std::copy(brand.begin(), brand.end(), b.begin() + 8);
    return b;
}

TEST(CheckMov, AtomWalkTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t length;
    };
    const Case cases[] = {
        {"first atom, moov and mdat, then other data", join({atom("ftyp", 32), atom("moov", 1000), atom("mdat", 5000)}), 6032},
        {"wide before mdat, as ffmpeg writes a .mov", join({ftyp("qt  ", 20), atom("wide", 8), atom("mdat", 3000), atom("moov", 700)}), 3728},
        {"every published top-level type",
         join({ftyp("isom"), atom("pdin", 20), atom("moov", 300), atom("udta", 30), atom("meta", 40), atom("uuid", 24),
               atom("styp", 16), atom("sidx", 44), atom("moof", 100), atom("mdat", 600), atom("mfra", 50),
               atom("free", 8), atom("skip", 8), atom("pnot", 20), atom("PICT", 60), atom("ssix", 12), atom("prft", 32),
               atom("emsg", 40), atom("meco", 12)}),
         1448},
        {"the 64-bit size form", join({ftyp("isom"), atom("mdat", 5000, true), atom("moov", 500)}), 5532},
        {"a type in capitals is no atom of the file", join({ftyp("isom"), atom("moov", 400), atom("MDAT", 900)}), 432},
        {"an unknown type ends the file", join({ftyp("isom"), atom("mdat", 400), atom("junk", 900)}), 432},
        {"a size under eight ends the file", join({ftyp("isom"), atom("moov", 400), atom("free", 4)}), 432},
        {"a movie that starts with its moov", join({atom("moov", 3000), atom("mdat", 100)}), 3100},
        {"no media atom: no movie", join({ftyp("isom"), atom("free", 400)}), 0},
        {"a first atom of size 0 that holds no media", atom("ftyp", 0), 0},
        {"a first 64-bit size below sixteen", atom("mdat", 12, true), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(measureAt(CheckMov, c.bytes).length, c.length) << c.what;
}

TEST(CheckMov, HeadersAcrossSectorsAndTheMediumsEnd) {
    // The moov's size in one sector and its type in the next.
    const auto across = join({ftyp("isom", 510), atom("moov", 600), atom("mdat", 100)});
    EXPECT_EQ(measureAt(CheckMov, across).length, across.size());
    // An mdat that runs past the medium: kept up to the medium's end.
    const auto cut = join({ftyp("isom"), atom("moov", 100), atom("mdat", 100'000)});
    auto held = cut;
    held.resize(3000);
    EXPECT_EQ(measureAt(CheckMov, held, 0).length, kv::test::roundedUp(3000));
    // The last atom written without its size runs to the next recognised start.
    auto open = join({ftyp("isom"), atom("moov", 100), atom("mdat", 8)});
    open[132 + 3] = 0;
    EXPECT_EQ(measureAt(CheckMov, open, 20'000, 9'216).length, 9'216u);
}

// A size above 4 GiB: sums in 64 bits, read only at the atoms' headers.
TEST(CheckMov, SixtyFourBitSizesBeyondFourGiB) {
    class Sparse : public kv::carve::SectorDevice {
    public:
        uint32_t SectorSize() const override { return 512; }
        int Read(uint64_t sector, std::span<uint8_t> out) override {
            std::fill(out.begin(), out.end(), 0);
            for (const auto& [offset, bytes] : placed)
                for (size_t i = 0; i < bytes.size(); ++i) {
                    const uint64_t at = offset + i;
                    if (at >= sector * 512 && at < sector * 512 + out.size()) out[at - sector * 512] = bytes[i];
                }
            return 0;
        }
        std::map<uint64_t, std::vector<uint8_t>> placed;
    } medium;
    const uint64_t mdat = 5ull << 30;
    medium.placed[0] = join({ftyp("isom"), atom("mdat", mdat, true, false)});
    medium.placed[32 + mdat] = atom("moov", 4000);
    kv::carve::ByteReader reader(medium, 0, 8ull << 30);
    kv::carve::Candidate candidate;
    candidate.gapBytes = 8ull << 30;
    EXPECT_EQ(CheckMov(reader, candidate).length, 32 + mdat + 4000);
}

TEST(CheckMov, Samples) {
    const auto mov = sample("QuickTime.mov");
    if (mov.empty()) GTEST_SKIP() << "no samples";
    EXPECT_EQ(measureAt(CheckMov, mov).length, mov.size());
    const auto m4a = sample("QuickTime.m4a");
    const auto m = measureAt(CheckMov, m4a);
    EXPECT_EQ(m.length, m4a.size());
    EXPECT_TRUE(m.typeText.empty());   // named by its row: MOV
}

// Files written by ffmpeg: a .mov ("wide" before "mdat"), an MP4, an audio book named M4B by its brand, and a
// video above 20 MiB.
TEST(CheckMov, FfmpegMadeFiles) {
    if (!kv::test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const kv::test::ScratchDir dir("kv_mov");
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    ASSERT_TRUE(dir.Run(ff + "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440 -t 2 "
                             "-c:v mpeg4 -c:a aac a.mov"));
    ASSERT_TRUE(dir.Run(ff + "-f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v mpeg4 b.mp4"));
    ASSERT_TRUE(dir.Run(ff + "-f lavfi -i sine=frequency=440 -t 3 -c:a aac -f mp4 -brand 'M4B ' c.m4b"));
    ASSERT_TRUE(dir.Run(ff + "-f lavfi -i testsrc=size=320x240:rate=25 -t 4 -c:v rawvideo -pix_fmt rgb24 big.mov"));
    for (const char* file : {"a.mov", "b.mp4", "c.m4b", "big.mov"}) {
        const auto bytes = kv::test::readFile(dir / file);
        ASSERT_FALSE(bytes.empty()) << file;
        const auto m = measureAt(CheckMov, bytes);
        EXPECT_EQ(m.length, bytes.size()) << file;
        EXPECT_EQ(std::string(m.typeText), std::string(file) == "c.m4b" ? "M4B" : "") << file;
        EXPECT_EQ(measureAt(CheckM4b, bytes).length, bytes.size()) << file;
    }
    const auto wide = kv::test::readFile(dir / "a.mov");
    EXPECT_EQ(std::string(wide.begin() + 24, wide.begin() + 28), "wide");
    EXPECT_GT(kv::test::readFile(dir / "big.mov").size(), 20u << 20);
}

// The M4B start the built-in test knows: an ftyp of 32 bytes with the brand "M4B ".
TEST(CheckM4b, SameWalk) {
    const auto book = join({ftyp("M4B "), atom("free", 8), atom("mdat", 2000), atom("moov", 400)});
    EXPECT_EQ(measureAt(CheckM4b, book).length, book.size());
    EXPECT_EQ(measureAt(CheckM4b, join({ftyp("M4B "), atom("free", 8), atom("free", 8)})).length, 0u);
}

TEST(Check3gpp, VendorBlock) {
    const std::string head = "#\n#\t3GPP ";
    std::string text = head + std::string(900, 'v') + "END-VENDOR" + std::string(30, '\n');
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const uint64_t at = head.size() + 900;
    EXPECT_EQ(measureAt(Check3gpp, bytes).length, at + 16);
    EXPECT_EQ(measureAt(Check3gpp2, bytes).length, at + 17);
    // Across a sector boundary.
    std::string across = head + std::string(500, 'v') + "END-VENDOR" + std::string(30, '\n');
    EXPECT_EQ(measureAt(Check3gpp, std::vector<uint8_t>(across.begin(), across.end())).length, head.size() + 500 + 16);
    std::string none = head + std::string(3000, 'v');
    EXPECT_EQ(measureAt(Check3gpp, std::vector<uint8_t>(none.begin(), none.end())).length, 0u);
}

}  // namespace
