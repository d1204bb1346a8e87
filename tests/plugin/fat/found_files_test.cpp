// Found files on cards made with mkfs.fat and mtools, as a user meets them: a deleted file written around a
// live one is saved through each module without the live file's clusters, as The Sleuth Kit's icat -r
// gives it; and the FAT12 quick scan of a card with deleted files and folders lists only what was written,
// loses nothing fls -r -d finds in a folder deleted whole, and saves what it lists byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fat/fat_filesystem.h"
#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/quick_recorder.h"
#include "plugin/fat/recovery_fixture.h"
#include "plugin/fat/report_recorder.h"
#include "plugin/fat/variant_volume.h"

namespace kv {
namespace {

using test::FatImage;
using test::patternBytes;
using test::readFile;
using test::TempDir;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Printable text of lines, as a text file or a log holds: the data that once read as folder entries.
std::string textBytes(size_t size, uint32_t seed) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ ";
    std::string text = patternBytes(size, seed);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = i % 77 == 76 ? '\n' : kLetters[static_cast<uint8_t>(text[i]) % (sizeof(kLetters) - 1)];
    return text;
}

bool sleuthKitPresent() { return test::runTool({"fls", "-V"}) == 0; }

// fls -r -d of the image: each deleted entry's path as fls shows it ('_' for a short name's lost first
// character) and its address for icat.
std::map<std::string, std::string> deletedBySleuthKit(const std::string& image, const TempDir& dir) {
    std::map<std::string, std::string> entries;
    const std::string listing = dir.file("fls.txt");
    if (test::runToolTo({"fls", "-r", "-d", image}, listing) != 0) return entries;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // "r/r * 645:\tPHOTOS/_.jpg"
        const size_t star = line.find("* ");
        const size_t colon = line.find(":\t");
        if (star == std::string::npos || colon == std::string::npos || colon < star) continue;
        entries[line.substr(colon + 2)] = line.substr(star + 2, colon - star - 2);
    }
    return entries;
}

// icat -r of the deleted entry fls lists as `path`; nothing without The Sleuth Kit.
std::optional<std::vector<uint8_t>> sleuthKitCopy(const std::string& image, const std::string& path,
                                                  const TempDir& dir) {
    if (!sleuthKitPresent()) return std::nullopt;
    const auto entries = deletedBySleuthKit(image, dir);
    const auto it = entries.find(path);
    if (it == entries.end()) return std::nullopt;
    const std::string copy = dir.file("icat.bin");
    if (test::runToolTo({"icat", "-r", image, it->second}, copy) != 0) return std::nullopt;
    return readFile(copy);
}

// A file's start cluster from its entry in the root folder.
uint32_t rootEntryCluster(const FatImage& image, int bits, const std::string& name11) {
    const test::ImageLayout l = image.layout();
    if (bits == 32) {
        const auto entry = image.findEntry(l.rootCluster, name11);
        return entry ? image.entryCluster(*entry) : 0;
    }
    const uint64_t root = (uint64_t{l.reservedSectors} + uint64_t{l.numFats} * l.fatSizeSectors) * l.bytesPerSector;
    const std::vector<uint8_t> bytes = image.read(root, size_t{l.rootEntryCount} * 32);
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (bytes[at + 11] != 0x0F && std::equal(name11.begin(), name11.end(), bytes.begin() + at))
            return image.entryCluster(root + at);
    return 0;
}

struct Card {
    const char* module;
    int bits;
    uint64_t sizeKiB;
    int sectorsPerCluster;
    const fat::FatVariant& variant;
};

const Card kCards[] = {
    {"fsfat12", 12, 8192, 4, fat::kFat12Variant},
    {"fsfat16", 16, 20480, 4, fat::kFat16Variant},
    {"fsfat32", 32, 40000, 1, fat::kFat32Variant},
};

// A, B and C written; B deleted; D written (it fills B's hole and goes on after C). Deleted, D is saved
// from B's clusters and those after C, never with C's in its middle; left live, D is saved along its chain.
// The estimate still counts D's intact clusters from its start as one run: B's two of D's six.
TEST(FoundFileCopy, AFileWrittenAroundALiveOneIsSavedWithoutTheLiveFilesClusters) {
    for (const Card& card : kCards) {
        for (const bool deleteD : {true, false}) {
            SCOPED_TRACE(std::string(card.module) + (deleteD ? " deleted" : " live"));
            TempDir dir;
            auto image = FatImage::make(dir.file("card.img"), card.bits, card.sizeKiB, card.sectorsPerCluster);
            ASSERT_TRUE(image);
            const size_t cluster = size_t{512} * card.sectorsPerCluster;
            const std::string a = patternBytes(3 * cluster, 1), b = patternBytes(2 * cluster, 2),
                              c = patternBytes(3 * cluster + 100, 3), d = patternBytes(5 * cluster + 17, 4);
            ASSERT_TRUE(image->put("::/ALPHA.BIN", a) && image->put("::/BRAVO.BIN", b) &&
                        image->put("::/CHARLIE.BIN", c));
            ASSERT_TRUE(image->del("::/BRAVO.BIN"));
            if (card.bits == 32) {
                // mtools takes FAT32's next-free hint (FSInfo, byte 492) as where to look first: it is set
                // back, as a system that searches from the start would, so D fills B's hole.
                const test::ImageLayout l = image->layout();
                const uint32_t fsInfoSector = image->read(48, 2)[0] | (image->read(48, 2)[1] << 8);
                image->writeLe32(uint64_t{fsInfoSector} * l.bytesPerSector + 492, 2);
            }
            ASSERT_TRUE(image->put("::/DELTA.BIN", d));
            const uint32_t start = rootEntryCluster(*image, card.bits, "DELTA   BIN");
            ASSERT_NE(start, 0u);
            const uint32_t charlie = rootEntryCluster(*image, card.bits, "CHARLIE BIN");
            ASSERT_EQ(charlie, start + 2) << "D must go round C";
            if (deleteD) {
                ASSERT_TRUE(image->del("::/DELTA.BIN"));
            }

            test::VariantVolume fs(card.variant);
            ASSERT_EQ(fs.InitialiseImage(image->path(), &test::ReportRecorder::callback), 0);
            if (deleteD) {
                test::ReportRecorder::reset();
                ASSERT_EQ(fs.ScanDrive(), 0);
                const FindFileStruct* found = test::ReportRecorder::result("~ELTA.BIN");
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->ulStartClustNo, start);
                uint16_t percent = 0;
                std::string chain;
                uint64_t sectors = 0;
                ASSERT_EQ(fs.CheckCrossLinks(start, d.size(), 0, &percent, &chain, &sectors), 0);
                EXPECT_EQ(percent, 34);
                EXPECT_EQ(sectors, 2u * card.sectorsPerCluster);
            }
            fs.DeInitialise();

            auto library = platform::Library::load(card.module);
            ASSERT_NE(library, nullptr);
            auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
            ASSERT_NE(recover, nullptr);
            const std::string target = dir.file("delta.bin");
            EXPECT_EQ(recover(start, target.c_str(), 0, 0, image->path().c_str(), d.size()), 0);
            EXPECT_TRUE(readFile(target) == bytesOf(d));
            if (const auto reference = deleteD ? sleuthKitCopy(image->path(), "_ELTA.BIN", dir) : std::nullopt) {
                EXPECT_TRUE(*reference == bytesOf(d)) << "icat -r";
            }
        }
    }
}

// Saves whose clusters run out before the file's size: a deleted file longer than the free clusters left
// on the card, and a live file whose chain loops back to its first cluster. What the clusters hold is
// written once, and the save answers 3, not a success.
TEST(FoundFileCopy, AFileWhoseClustersRunOutAnswersAReadError) {
    struct Row {
        const char* what;
        bool loop;  // the file stays live and its second cluster links back to its first
    };
    for (const Row& row : {Row{"deleted, longer than the free clusters", false}, Row{"live, its chain loops", true}}) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        auto image = FatImage::make(dir.file("card.img"), 12, 1440, 1);
        ASSERT_TRUE(image);
        const std::string data = patternBytes(row.loop ? 1024 : 3000, 7);
        ASSERT_TRUE(image->put("::/LAST.BIN", data));
        const uint32_t start = rootEntryCluster(*image, 12, "LAST    BIN");
        ASSERT_NE(start, 0u);
        uint64_t size = uint64_t{1440} * 1024;
        if (row.loop) {
            // FAT12 entry of the second cluster (odd or even) set to the first, in both FATs.
            const test::ImageLayout l = image->layout();
            const uint32_t second = start + 1;
            for (uint32_t copy = 0; copy < l.numFats; ++copy) {
                const uint64_t at = (uint64_t{l.reservedSectors} + uint64_t{copy} * l.fatSizeSectors) * 512 + second * 3 / 2;
                auto pair = image->read(at, 2);
                const uint16_t old = static_cast<uint16_t>(pair[0] | (pair[1] << 8));
                const uint16_t value = (second & 1) ? static_cast<uint16_t>((old & 0x000F) | (start << 4))
                                                    : static_cast<uint16_t>((old & 0xF000) | start);
                image->writeLe16(at, value);
            }
            size = 5000;
        } else {
            ASSERT_TRUE(image->del("::/LAST.BIN"));
        }
        auto library = platform::Library::load("fsfat12");
        ASSERT_NE(library, nullptr);
        auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
        ASSERT_NE(recover, nullptr);
        const std::string target = dir.file("last.bin");
        EXPECT_EQ(recover(start, target.c_str(), 0, 0, image->path().c_str(), size), kReadError);
        const std::vector<uint8_t> saved = readFile(target);
        const std::vector<uint8_t> written = bytesOf(data);
        ASSERT_GE(saved.size(), written.size());
        EXPECT_TRUE(std::equal(written.begin(), written.end(), saved.begin()));
        if (row.loop) {
            EXPECT_EQ(saved.size(), written.size());
        }
        EXPECT_LT(saved.size(), size);
    }
}

// A file of no bytes has no clusters, also where its start cluster begins a live chain: nothing of that
// chain is taken for it.
TEST(FoundFileCopy, AFileOfNoBytesTakesNoClustersOfALiveChain) {
    for (const Card& card : kCards) {
        SCOPED_TRACE(card.module);
        TempDir dir;
        auto image = FatImage::make(dir.file("card.img"), card.bits, card.sizeKiB, card.sectorsPerCluster);
        ASSERT_TRUE(image);
        const uint64_t clusterBytes = uint64_t{512} * card.sectorsPerCluster;
        ASSERT_TRUE(image->put("::/LIVE.BIN", patternBytes(20 * clusterBytes, 5)));
        const uint32_t start = rootEntryCluster(*image, card.bits, "LIVE    BIN");
        ASSERT_NE(start, 0u);
        test::VariantVolume fs(card.variant);
        ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
        std::vector<frame::SectorRun> runs;
        EXPECT_EQ(fs.FoundFileRuns(start, 0, runs), 0);
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(fs.FoundFileRuns(start, 20 * clusterBytes, runs), 0);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].sectorCount, 20u * card.sectorsPerCluster);
        fs.DeInitialise();
    }
}

// The name a kept entry shows: its long name, else its short name as the scan shows it.
std::string shownName(const FoundEntry& e) {
    if (!e.csLongName.empty()) return e.csLongName;
    std::array<uint8_t, 11> name{};
    std::copy_n(e.szShortName.begin(), name.size(), name.begin());
    return fat::shortDisplayName(name, e.bNtCase);
}

// An 8 MiB FAT12 card of 4-sector clusters as a camera or a PC leaves it: long, non-ASCII and
// extension-less names, nested folders, a folder of 60 files deleted whole with a folder inside it, a
// deleted file, and a lost folder whose only cluster is full and followed by the text of its deleted files.
TEST(Fat12QuickScan, ACardWithDeletedFoldersListsWhatWasWrittenAndSavesItWhole) {
    TempDir dir;
    auto image = FatImage::make(dir.file("card.img"), 12, 8192, 4);
    ASSERT_TRUE(image);
    std::map<std::string, std::string> written;  // shown name -> content
    std::set<std::string> folders;
    const auto put = [&](const std::string& folder, const std::string& name, const std::string& shown,
                         const std::string& content) {
        ASSERT_TRUE(image->put("::/" + folder + name, content)) << name;
        written[shown] = content;
    };
    for (const char* folder : {"KEEP", "KEEP/Nested", "GONE", "GONE/INNER"}) ASSERT_TRUE(image->mkdir(std::string("::/") + folder));
    folders = {"KEEP", "Nested", "~ONE", "~NNER"};
    put("KEEP/", "Long name report.bin", "Long name report.bin", patternBytes(30000, 1));
    put("KEEP/", "README", "README", "read me\n");
    put("KEEP/Nested/", "Été à Paris.jpg", "Été à Paris.jpg", patternBytes(9000, 2));
    put("", "MAKEFILE", "~AKEFILE", "all:\n");
    for (int i = 1; i <= 60; ++i)
        put("GONE/", "file" + std::to_string(i) + ".dat", "~ile" + std::to_string(i) + ".dat",
            patternBytes(size_t(i) * 700, 100 + i));
    put("GONE/INNER/", "deep.bin", "~eep.bin", patternBytes(70000, 3));
    // LOST's one cluster takes its dots and 20 files of three entries each; the 21st file's entries go to a
    // cluster after the files' text, which no search can tell from data.
    ASSERT_TRUE(image->mkdir("::/LOST"));
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "Some long file name " + std::to_string(i) + ".txt";
        put("LOST/", name, name, textBytes(size_t(i) * 900, 200 + i));
    }
    ASSERT_TRUE(image->put("::/LOST/Some long file name 21.txt", textBytes(500, 221)));
    ASSERT_TRUE(image->del("::/MAKEFILE"));
    ASSERT_TRUE(image->deltree("::/GONE"));
    ASSERT_TRUE(image->deltree("::/LOST"));

    test::QuickRecorder::reset();
    test::VariantVolume fs(fat::kFat12Variant);
    ASSERT_EQ(fs.InitialiseImage(image->path(), nullptr), 0);
    ASSERT_EQ(fs.RunQuickScan(&test::QuickRecorder::callback), 0);
    const uint64_t volumeBytes = fs.Layout().clusterCount * fs.Layout().bytesPerCluster();

    std::map<std::string, const FoundEntry*> listed;
    for (const FoundEntry& e : test::QuickRecorder::entries) {
        const std::string name = shownName(e);
        const bool folder = (e.bAttr & 0x10) != 0;
        // Nothing that was never written: no names out of file data, no sizes beyond the card.
        EXPECT_TRUE(folder ? folders.count(name) != 0 : written.count(name) != 0) << e.csFolder << name;
        EXPECT_LE(e.ulFileSize, volumeBytes) << name;
        EXPECT_TRUE(listed.emplace(name, &e).second) << "listed twice: " << name;
    }
    // Nothing lost: every file written, other than the deleted MAKEFILE of the root and LOST's 21st.
    for (const auto& [name, content] : written)
        if (name != "~AKEFILE") {
            EXPECT_EQ(listed.count(name), 1u) << name;
        }
    // A deleted sub-folder is marked "0" below its lost folder; a live one "1".
    ASSERT_TRUE(listed.count("~eep.bin") && listed.count("Été à Paris.jpg"));
    EXPECT_EQ(listed["~eep.bin"]->csBitString, "10");
    EXPECT_EQ(listed["Été à Paris.jpg"]->csBitString, "11");
    EXPECT_EQ(listed["~ile1.dat"]->csBitString, "1");

    // fls -r -d finds nothing in the folder deleted whole that the quick scan does not.
    if (sleuthKitPresent()) {
        for (const auto& [path, address] : deletedBySleuthKit(image->path(), dir)) {
            if (path.rfind("_ONE/", 0) != 0) continue;
            std::string name = path.substr(path.rfind('/') + 1);
            if (name[0] == '_') name[0] = '~';
            EXPECT_EQ(listed.count(name), 1u) << path;
        }
    }

    auto library = platform::Library::load("fsfat12");
    ASSERT_NE(library, nullptr);
    auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
    ASSERT_NE(recover, nullptr);
    int saved = 0;
    for (const auto& [name, e] : listed) {
        if ((e->bAttr & 0x10) != 0 || e->ulFileSize == 0) continue;
        const std::string target = dir.file("saved.bin");
        ASSERT_EQ(recover(e->wClusterLow, target.c_str(), 0, 0, image->path().c_str(), e->ulFileSize), 0) << name;
        EXPECT_TRUE(readFile(target) == bytesOf(written[name])) << name;
        ++saved;
    }
    EXPECT_EQ(saved, 84);
}

}  // namespace
}  // namespace kv
