// Compound documents end after the last sector their allocation table uses (its sectors from the header's
// list and the chain after it, 512- and 4096-byte sectors); OFF is named by the root's stream names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelvane/bytes.h"
#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckOff;
using kv::carve::CheckVsd;
using kv::carve::CheckVss;
using kv::carve::CheckVst;
using kv::carve::MeasureCompoundFile;
using kv::test::measureAt;
using kv::test::sample;

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC;

struct Stream {
    std::string name;
    uint8_t type = 2;   // 1 storage, 2 stream
};

// A compound file laid out as writers lay it out: the allocation table's sectors, the sectors of the list
// that goes on past the header's 109 entries, the directory, then `dataSectors` sectors of one stream's
// chain. The root's children are `streams`, chained as right siblings. `spareFat` table sectors more than
// needed stay free.
struct Builder {
    uint32_t shift = 9;
    uint32_t dataSectors = 10;
    std::vector<Stream> streams{{"WordDocument"}};
    uint32_t spareFat = 0;

    uint32_t SectorBytes() const { return 1u << shift; }
    std::vector<uint8_t> Build() const {
        const uint32_t perFat = SectorBytes() / 4;
        const uint32_t perDifat = perFat - 1;
        const uint32_t perDirectory = SectorBytes() / 128;
        const uint32_t directorySectors = static_cast<uint32_t>((streams.size() + 1 + perDirectory - 1) / perDirectory);
        // Table sectors, list sectors and the rest, solved by growing the table until it covers them all.
        uint32_t fat = 1, difat = 0;
        for (;;) {
            difat = fat > 109 ? (fat - 109 + perDifat - 1) / perDifat : 0;
            const uint32_t used = fat + difat + directorySectors + dataSectors;
            if (uint64_t{fat} * perFat >= used) break;
            ++fat;
        }
        fat += spareFat;
        difat = fat > 109 ? (fat - 109 + perDifat - 1) / perDifat : 0;
        const uint32_t firstDifat = fat, firstDirectory = fat + difat, firstData = firstDirectory + directorySectors;
        const uint32_t sectors = firstData + dataSectors;
        std::vector<uint8_t> file(uint64_t{sectors + 1} * SectorBytes(), 0);
        const auto at = [&](uint32_t sector) { return std::span<uint8_t>(file).subspan(uint64_t{sector + 1} * SectorBytes(), SectorBytes()); };
        const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(file.data(), signature, 8);
        kv::storeLe16(file, 0x18, 0x3E);
        kv::storeLe16(file, 0x1A, shift == 9 ? 3 : 4);
        kv::storeLe16(file, 0x1C, 0xFFFE);
        kv::storeLe16(file, 0x1E, static_cast<uint16_t>(shift));
        kv::storeLe16(file, 0x20, 6);
        kv::storeLe32(file, 0x2C, fat);
        kv::storeLe32(file, 0x30, firstDirectory);
        kv::storeLe32(file, 0x38, 4096);
        kv::storeLe32(file, 0x3C, kEnd);
        kv::storeLe32(file, 0x44, difat ? firstDifat : kEnd);
        kv::storeLe32(file, 0x48, difat);
        std::vector<uint32_t> table(uint64_t{fat} * perFat, kFree);
        for (uint32_t i = 0; i < 109; ++i) kv::storeLe32(file, 0x4C + 4 * i, i < fat ? i : kFree);
        for (uint32_t d = 0; d < difat; ++d) {
            const auto sector = at(firstDifat + d);
            for (uint32_t i = 0; i < perDifat; ++i) {
                const uint32_t listed = 109 + d * perDifat + i;
                kv::storeLe32(sector, 4 * i, listed < fat ? listed : kFree);
            }
            kv::storeLe32(sector, SectorBytes() - 4, d + 1 < difat ? firstDifat + d + 1 : kEnd);
            table[firstDifat + d] = kDifatSector;
        }
        for (uint32_t i = 0; i < fat; ++i) table[i] = kFatSector;
        for (uint32_t i = 0; i < directorySectors; ++i)
            table[firstDirectory + i] = i + 1 < directorySectors ? firstDirectory + i + 1 : kEnd;
        for (uint32_t i = 0; i < dataSectors; ++i) {
            table[firstData + i] = i + 1 < dataSectors ? firstData + i + 1 : kEnd;
            std::fill(at(firstData + i).begin(), at(firstData + i).end(), 0x77);
        }
        for (uint32_t i = 0; i < fat; ++i)
            for (uint32_t e = 0; e < perFat; ++e) kv::storeLe32(at(i), 4 * e, table[uint64_t{i} * perFat + e]);
        // The directory: the root, then each stream, the next one as its right sibling.
        const auto entry = [&](uint32_t id) {
            return at(firstDirectory + id / perDirectory).subspan(id % perDirectory * 128, 128);
        };
        const auto name = [](std::span<uint8_t> e, const std::string& text, uint8_t type) {
            for (size_t i = 0; i < text.size(); ++i) kv::storeLe16(e, 2 * i, static_cast<uint8_t>(text[i]));
            kv::storeLe16(e, 64, static_cast<uint16_t>((text.size() + 1) * 2));
            e[66] = type;
            kv::storeLe32(e, 68, kFree);
            kv::storeLe32(e, 72, kFree);
            kv::storeLe32(e, 76, kFree);
        };
        name(entry(0), "Root Entry", 5);
        if (!streams.empty()) kv::storeLe32(entry(0), 76, 1);
        for (uint32_t i = 0; i < streams.size(); ++i) {
            name(entry(i + 1), streams[i].name, streams[i].type);
            if (i + 1 < streams.size()) kv::storeLe32(entry(i + 1), 72, i + 2);
        }
        return file;
    }
};

TEST(CheckOff, LengthAndKindTable) {
    struct Case {
        const char* what;
        Builder builder;
        std::string kind;
    };
    const Case cases[] = {
        {"Word document", {9, 10, {{"\x01" "CompObj"}, {"WordDocument"}, {"1Table"}}}, "DOC"},
        {"workbook", {9, 30, {{"Workbook"}, {"\x05SummaryInformation"}}}, "XLS"},
        {"Excel 5 workbook", {9, 3, {{"Book"}}}, "XLS"},
        {"presentation, kept as PPT", {9, 7, {{"Current User"}, {"PowerPoint Document"}}}, "PPT"},
        {"another program's document", {9, 5, {{"Contents"}}}, "OFF"},
        {"a workbook inside a storage of a Word document", {9, 5, {{"ObjectPool", 1}, {"WordDocument"}}}, "DOC"},
        {"a storage named like a stream", {9, 5, {{"Workbook", 1}}}, "OFF"},
        {"4096-byte sectors", {12, 9, {{"Workbook"}}}, "XLS"},
        {"table sectors past the header's list (512-byte sectors)", {9, 14'500, {{"WordDocument"}}}, "DOC"},
        {"spare table sectors that are all free", {9, 20, {{"WordDocument"}}, 3}, "DOC"},
    };
    for (const Case& c : cases) {
        const auto file = c.builder.Build();
        const auto m = measureAt(CheckOff, file, 8192);
        EXPECT_EQ(m.length, file.size()) << c.what;
        EXPECT_EQ(std::string(m.typeText), c.kind) << c.what;
    }
}

TEST(CheckOff, SamplesAndLibreOfficeDocuments) {
    struct Case {
        std::string path;
        const char* kind;
    };
    std::vector<Case> cases{{std::string(KV_CARVE_SOURCE_DIR) + "/tests/plugin/carve/validators/fixtures/letter.doc", "DOC"},
                            {std::string(KV_CARVE_SOURCE_DIR) + "/tests/plugin/carve/validators/fixtures/table.xls", "XLS"}};
    if (!kv::test::samplesDir().empty()) cases.push_back({kv::test::samplesDir() + "/FlashPix.ppt", "PPT"});
    for (const Case& c : cases) {
        const auto bytes = kv::test::readFile(c.path);
        ASSERT_FALSE(bytes.empty()) << c.path;
        const auto m = measureAt(CheckOff, bytes);
        EXPECT_EQ(m.length, bytes.size()) << c.path;
        EXPECT_EQ(std::string(m.typeText), c.kind) << c.path;
    }
}

// Hostile tables: loops, sector numbers out of range, counts the list or the data cannot hold.
TEST(CheckOff, DamagedTables) {
    const auto good = Builder{9, 31'000, {{"WordDocument"}}}.Build();   // two sectors of list after the header's
    ASSERT_EQ(measureAt(CheckOff, good).length, good.size());
    const uint32_t fat = kv::le32(good, 0x2C), firstDifat = kv::le32(good, 0x44);
    ASSERT_EQ(kv::le32(good, 0x48), 2u);
    const uint64_t difatAt = uint64_t{firstDifat + 1} * 512;
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"the list's chain comes back to itself", difatAt + 508, firstDifat},
        {"the list's chain ends before the table does", difatAt + 508, kEnd},
        {"the table counts more sectors than its list holds", 0x2C, fat + 200},
        {"a table sector number out of range", 0x4C + 4 * 5, 0xFFFFFFFB},
        {"a listed table sector that is free", 0x4C + 4 * 7, kFree},
        {"more table sectors than the data can hold", 0x2C, 0x7FFFFFFF},
        {"a wrong byte order mark", 0x1C, 0xFFFF},
        {"sectors of 1024 bytes", 0x1E, 10},
    };
    for (const Case& c : cases) {
        auto bad = good;
        if (c.offset == 0x1C || c.offset == 0x1E) kv::storeLe16(bad, c.offset, static_cast<uint16_t>(c.value));
        else kv::storeLe32(bad, c.offset, c.value);
        EXPECT_EQ(measureAt(CheckOff, bad).length, 0u) << c.what;
    }
    // A directory whose chain loops still measures; the kind is then unknown.
    auto looped = Builder{9, 4, {{"A"}, {"B"}, {"C"}, {"D"}, {"WordDocument"}}}.Build();
    const uint32_t directory = kv::le32(looped, 0x30);
    kv::storeLe32(std::span<uint8_t>(looped).subspan(512), 4 * directory, directory);
    const auto m = measureAt(CheckOff, looped);
    EXPECT_EQ(m.length, looped.size());
    EXPECT_EQ(std::string(m.typeText), "OFF");
    // Siblings that point at each other end the walk.
    auto cycle = Builder{9, 4, {{"A"}, {"B"}}}.Build();
    const uint64_t entries = uint64_t{directory + 1} * 512;
    kv::storeLe32(cycle, entries + 2 * 128 + 72, 1);
    EXPECT_EQ(std::string(measureAt(CheckOff, cycle).typeText), "OFF");
}

TEST(CheckOff, CutByTheMediumsEnd) {
    // The data sectors run past the medium; the table at the start says how far: kept up to the medium's end.
    const auto file = Builder{9, 40, {{"WordDocument"}}}.Build();
    auto cut = file;
    cut.resize(4096);
    EXPECT_EQ(measureAt(CheckOff, cut, 0).length, 4096u);
    // A sector of the table's list past the medium: the same.
    const auto big = Builder{9, 14'500, {{"Workbook"}}}.Build();
    const uint64_t held = uint64_t{kv::le32(big, 0x44) + 1} * 512;
    auto bigCut = big;
    bigCut.resize(held);
    const auto m = measureAt(CheckOff, bigCut, 0);
    EXPECT_EQ(m.length, held);
    EXPECT_EQ(std::string(m.typeText), "OFF");   // its directory lay past the medium's end too
}

TEST(CheckVisio, SameWalk) {
    const auto file = Builder{9, 12, {{"VisioDocument"}}}.Build();
    for (const auto how : {CheckVss, CheckVst, CheckVsd}) {
        const auto m = measureAt(how, file);
        EXPECT_EQ(m.length, file.size());
        EXPECT_TRUE(m.typeText.empty());
    }
    auto notCompound = file;
    notCompound[0] = 0;
    EXPECT_EQ(measureAt(CheckVsd, notCompound).length, 0u);
}

}  // namespace
