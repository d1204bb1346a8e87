// Damaged volumes, as a user may bring them: cut images, broken FATs, garbage in folders, boot-sector
// fields changed one by one, looping and cross-linked chains, impossible entries and long names that do
// not belong to their entry. Every scan ends with a code, writes nothing, and what it gives back is right.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"
#include "plugin/fat/media_corpus.h"
#include "plugin/fat/report_recorder.h"
#include "test_host.h"

namespace kv {
namespace {

using test::FatImage;
using test::patternBytes;
using test::ReportRecorder;

// The base card: what a scan of it finds, by path, with each file's bytes.
struct Card {
    std::optional<FatImage> image;
    std::map<std::string, std::string> deleted;  // "E\DCIM\~ONE1.JPG" -> content ("" for folders)
    std::map<std::string, uint32_t> cluster;     // first cluster of each entry by 8.3 name
    uint32_t rootCluster = 0;
};

Card makeCard(const test::TempDir& dir, const std::string& name, int bits = 32, uint64_t sizeKiB = 40960) {
    Card card;
    card.image = FatImage::make(dir.file(name), bits, sizeKiB, 1);
    if (!card.image) return card;
    FatImage& image = *card.image;
    const std::string gone = patternBytes(1500, 11), holiday = patternBytes(1000, 12), inner = patternBytes(700, 13);
    const bool made = image.mkdir("::/DCIM") && image.put("::/DCIM/LIVE1.JPG", patternBytes(2000, 14)) &&
                      image.put("::/DCIM/GONE1.JPG", gone) && image.put("::/Holiday picture.jpg", holiday) &&
                      image.put("::/KEEP.TXT", "kept") &&
                      image.put("::/A much longer holiday name.jpg", patternBytes(600, 15)) &&
                      image.mkdir("::/OLD") && image.put("::/OLD/inner.txt", inner);
    if (!made) {
        card.image.reset();
        return card;
    }
    card.rootCluster = image.layout().rootCluster;
    for (const char* n : {"DCIM       ", "KEEP    TXT", "HOLIDA~1JPG", "AMUCHL~1JPG", "OLD        "})
        if (auto at = image.findEntry(card.rootCluster, n)) card.cluster[n] = image.entryCluster(*at);
    if (!(image.del("::/DCIM/GONE1.JPG") && image.del("::/Holiday picture.jpg") && image.deltree("::/OLD"))) {
        card.image.reset();
        return card;
    }
    card.deleted = {{"E\\DCIM\\~ONE1.JPG", gone},
                    {"E\\Holiday picture.jpg", holiday},
                    {"E\\~LD", ""},
                    {"E\\~LD\\~nner.txt", inner}};
    return card;
}

// What one round of everything a user does gave.
struct Outcome {
    int init = -1;
    int scan = -1;
    std::map<std::string, FindFileStruct> found;
};

class MediaDamage : public ::testing::Test {
protected:
    void SetUp() override {
        ReportRecorder::reset();
        library = platform::Library::load("fsfat32");
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override {
        kv::test::noDrives();
        SetSectorSize(512);
    }
    static void quickCallback(const QuickScanReport&) {}

    // Scans, quick-scans, looks up, estimates and copies out; checks that the image was not written and
    // that every found file of the card that is found has its size and, copied, its bytes.
    // FAT12 and FAT16 volumes go through the core's volume object of their variant, and are copied out
    // through the core's loop (fsfat32 takes FAT32 only).
    Outcome runAll(const std::string& imagePath, const std::map<std::string, std::string>& known, bool quick = true,
                   int bits = 32) {
        Outcome out;
        const std::string before = test::imageDigest(imagePath);
        setenv("KELVANE_DRIVES", ("E=" + imagePath).c_str(), 1);
        ReportRecorder::reset();
        {
            std::unique_ptr<fat::CFATFileSystem> volume;
            if (bits == 32) volume = std::make_unique<fat::CFAT32FileSystem>();
            else volume = std::make_unique<fat::CFATFileSystem>(bits == 16 ? fat::kFat16Variant : fat::kFat12Variant);
            fat::CFATFileSystem& fs = *volume;
            out.init = fs.InitialiseDrive('E', &ReportRecorder::callback);
            EXPECT_TRUE(out.init == 0 || out.init == kReadError || out.init == kWrongFileSystem) << out.init;
            if (out.init == 0) {
                fs.GetNumRootDirEntries();
                out.scan = fs.ScanDrive();
                EXPECT_TRUE(out.scan == 0 || out.scan == kReadError) << out.scan;
                EXPECT_EQ(ReportRecorder::finishedCount, 1);
                for (const FindFileStruct& f : ReportRecorder::results) {
                    out.found[f.csFilePath + f.csFileName] = f;
                    uint16_t percent = 0;
                    uint64_t sectors = 0;
                    std::string chain;
                    fs.CheckCrossLinks(f.ulStartClustNo, f.ulFileSize, f.bTypeOfFile, &percent, &chain, &sectors);
                }
            }
            fs.DeInitialise();
            if (quick) {
                fs.QuickScan('E', &quickCallback);
                fs.DeInitialise();
            }
            uint64_t sector = 0;
            uint32_t offset = 0;
            std::string chain;
            fs.GetClusterChain('E', "DCIM\\LIVE1.JPG", &sector, &offset, &chain);
            fs.DeInitialise();
        }
        auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
        for (const auto& [path, f] : out.found) {
            if (f.bTypeOfFile != 0 || f.ulFileSize == 0) continue;
            const std::string target = dir.file("copy.bin");
            int result = kReadError;
            if (bits == 32) {
                result = recover(f.ulStartClustNo, target.c_str(), f.ulTotSecOfFile, 'E', "", f.ulFileSize);
            } else {
                fat::CFATFileSystem fs(bits == 16 ? fat::kFat16Variant : fat::kFat12Variant);
                if (fs.InitialiseDrive('E', nullptr) == 0 && fs.Layout().isValidCluster(f.ulStartClustNo))
                    result = test::copyThroughCore(fs, f.ulStartClustNo, f.ulFileSize, target) ? 0 : kReadError;
                fs.DeInitialise();
            }
            EXPECT_TRUE(result == 0 || result == kReadError || result == kInvalidParameter) << path << " " << result;
            const auto it = known.find(path);
            if (it == known.end() || it->second.empty()) continue;
            EXPECT_EQ(f.ulFileSize, it->second.size()) << path;
            if (result == 0) {
                EXPECT_TRUE(test::readFile(target) == std::vector<uint8_t>(it->second.begin(), it->second.end())) << path;
            }
        }
        EXPECT_EQ(test::imageDigest(imagePath), before) << "the medium was written";
        return out;
    }
    std::set<std::string> names(const Outcome& o) {
        std::set<std::string> n;
        for (const auto& [path, f] : o.found) n.insert(path);
        return n;
    }
    std::set<std::string> knownNames(const Card& card) {
        std::set<std::string> n;
        for (const auto& [path, content] : card.deleted) n.insert(path);
        return n;
    }

    std::unique_ptr<platform::Library> library;
    test::TempDir dir;
};

TEST_F(MediaDamage, TheUndamagedCardGivesItsDeletedFiles) {
    Card card = makeCard(dir, "card.img");
    ASSERT_TRUE(card.image);
    const Outcome o = runAll(card.image->path(), card.deleted);
    EXPECT_EQ(o.scan, 0);
    EXPECT_EQ(names(o), knownNames(card));
}

// A damage, what the scan must answer (-1: any of its codes), and the files it must still find.
struct Damage {
    const char* name;
    std::function<void(const FatImage&, const Card&)> apply;
    int scan;
    std::set<std::string> mustFind;  // empty: nothing asked
    std::set<std::string> altered = {};  // entries the damage changed: their sizes are not the card's
};

void cutAt(const FatImage& image, uint64_t bytes) { std::filesystem::resize_file(image.path(), bytes); }

void fillRandom(const FatImage& image, uint64_t offset, size_t length, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    image.write(offset, bytes);
}

const std::set<std::string> kAll = {"E\\DCIM\\~ONE1.JPG", "E\\Holiday picture.jpg", "E\\~LD", "E\\~LD\\~nner.txt"};

std::vector<Damage> damages() {
    return {
        {"CutInTheFat",
         [](const FatImage& i, const Card&) { cutAt(i, (i.layout().reservedSectors + 3) * 512ull); }, -1, {}},
        {"CutInTheRoot",
         [](const FatImage& i, const Card& c) { cutAt(i, i.clusterOffset(c.rootCluster) + 100); }, kReadError, {}},
        {"CutInsideAFolder",
         [](const FatImage& i, const Card& c) { cutAt(i, i.clusterOffset(c.cluster.at("OLD        ")) + 64); }, -1,
         {"E\\DCIM\\~ONE1.JPG", "E\\Holiday picture.jpg", "E\\~LD"}},
        {"CutAfterTheFolders",
         [](const FatImage& i, const Card& c) { cutAt(i, i.clusterOffset(c.cluster.at("OLD        ")) + 512); }, 0,
         kAll},
        {"ZeroedFat",
         [](const FatImage& i, const Card&) {
             const auto l = i.layout();
             i.write(i.fatEntryOffset(0, 0), std::vector<uint8_t>(l.fatSizeSectors * l.numFats * 512, 0));
         },
         0, {}},
        {"SecondFatDiffers",
         [](const FatImage& i, const Card&) {
             const auto l = i.layout();
             i.write(i.fatEntryOffset(0, 1), std::vector<uint8_t>(l.fatSizeSectors * 512, 0));
         },
         0, kAll},
        {"RandomBytesInAFolder",
         [](const FatImage& i, const Card& c) { fillRandom(i, i.clusterOffset(c.cluster.at("DCIM       ")), 512, 7); },
         0, {"E\\Holiday picture.jpg", "E\\~LD", "E\\~LD\\~nner.txt"}},
        {"RandomBytesAtTheEndOfTheRoot",
         [](const FatImage& i, const Card& c) {
             // The root's first cluster keeps its first eight entries; its chain goes on into garbage.
             fillRandom(i, i.clusterOffset(c.rootCluster) + 256, 256, 8);
         },
         -1, {}},
        {"CrossLinkedChains",
         [](const FatImage& i, const Card& c) {
             i.setFatEntry(c.cluster.at("KEEP    TXT"), c.cluster.at("DCIM       "));
             i.setFatEntry(c.cluster.at("DCIM       "), c.rootCluster);
         },
         0, kAll},
        {"RootChainPointsAtItself",
         [](const FatImage& i, const Card& c) { i.setFatEntry(c.rootCluster, c.rootCluster); }, 0, kAll},
        {"FolderChainPointsAtItself",
         [](const FatImage& i, const Card& c) { i.setFatEntry(c.cluster.at("DCIM       "), c.cluster.at("DCIM       ")); },
         0, kAll},
        {"FolderEntryPointsAtTheRoot",
         [](const FatImage& i, const Card& c) {
             const uint64_t at = *i.findEntry(c.rootCluster, "DCIM       ");
             i.writeLe16(at + 26, static_cast<uint16_t>(c.rootCluster));
         },
         0, {"E\\Holiday picture.jpg", "E\\~LD", "E\\~LD\\~nner.txt"}},
        {"RootClusterBeyondTheVolume",
         [](const FatImage& i, const Card&) { i.writeLe32(44, 0x0FFFFFF0); }, kReadError, {}},
        {"RootClusterZero", [](const FatImage& i, const Card&) { i.writeLe32(44, 0); }, kReadError, {}},
        {"RootClusterHighBits", [](const FatImage& i, const Card&) { i.writeLe32(44, 0xF0000002); }, kReadError, {}},
        {"HugeFileBeyondTheEnd",
         [](const FatImage& i, const Card& c) {
             const uint64_t at = *i.findEntry(c.rootCluster, "\xE5OLIDA~1JPG");
             i.writeLe32(at + 28, 0xFFFFFFFF);
             i.writeLe16(at + 20, 0x7FFF);
             i.writeLe16(at + 26, 0xFFF0);
         },
         0, {"E\\Holiday picture.jpg"}, {"E\\Holiday picture.jpg"}},
        {"HugeFileAtTheLastCluster",
         [](const FatImage& i, const Card& c) {
             const uint64_t at = *i.findEntry(c.rootCluster, "\xE5OLIDA~1JPG");
             const auto l = i.layout();
             const uint32_t last = static_cast<uint32_t>((l.totalSectors - l.firstDataSector) / l.sectorsPerCluster + 1);
             i.writeLe32(at + 28, 0xFFFFFFFF);
             i.writeLe16(at + 20, static_cast<uint16_t>(last >> 16));
             i.writeLe16(at + 26, static_cast<uint16_t>(last));
         },
         0, {"E\\Holiday picture.jpg"}, {"E\\Holiday picture.jpg"}},
        {"HighWordWithItsTopBitSet",
         [](const FatImage& i, const Card& c) {
             const uint64_t at = *i.findEntry(c.rootCluster, "\xE5OLIDA~1JPG");
             i.writeLe16(at + 20, 0x8000);
         },
         0, {"E\\Holiday picture.jpg"}},
    };
}

TEST_F(MediaDamage, EveryDamageEndsWithACodeAndRightResults) {
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.name);
        Card card = makeCard(dir, std::string(d.name) + ".img");
        ASSERT_TRUE(card.image);
        d.apply(*card.image, card);
        std::map<std::string, std::string> known = card.deleted;
        for (const std::string& n : d.altered) known.erase(n);
        const Outcome o = runAll(card.image->path(), known);
        if (d.scan >= 0) {
            EXPECT_EQ(o.scan, d.scan);
        }
        const std::set<std::string> found = names(o);
        for (const std::string& n : d.mustFind) EXPECT_TRUE(found.count(n)) << n;
        std::filesystem::remove(card.image->path());
    }
}

TEST_F(MediaDamage, AFileBeyondTheVolumeIsNotCopied) {
    Card card = makeCard(dir, "card.img");
    ASSERT_TRUE(card.image);
    const uint64_t at = *card.image->findEntry(card.rootCluster, "\xE5OLIDA~1JPG");
    card.image->writeLe32(at + 28, 0xFFFFFFFF);
    card.image->writeLe16(at + 20, 0x7FFF);
    const Outcome o = runAll(card.image->path(), {});
    const FindFileStruct& f = o.found.at("E\\Holiday picture.jpg");
    // Listed with no more bytes than the volume holds, and not copied from outside it.
    EXPECT_LT(f.ulFileSize, std::filesystem::file_size(card.image->path()));
    EXPECT_EQ(f.ulStartClustNo >> 16, 0x7FFFu);
    auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
    const std::string target = dir.file("copy.bin");
    EXPECT_EQ(recover(f.ulStartClustNo, target.c_str(), f.ulTotSecOfFile, 'E', "", f.ulFileSize), kInvalidParameter);
}

TEST_F(MediaDamage, AFileCutByTheImageEndIsAFailedCopyNotZeros) {
    // The image ends one sector into a 1000-byte deleted file: the copy must not come back padded.
    Card card = makeCard(dir, "cut.img");
    ASSERT_TRUE(card.image);
    const uint32_t cluster = card.image->entryCluster(*card.image->findEntry(card.rootCluster, "\xE5OLIDA~1JPG"));
    std::filesystem::resize_file(card.image->path(), card.image->clusterOffset(cluster) + 512);
    setenv("KELVANE_DRIVES", ("E=" + card.image->path()).c_str(), 1);
    auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
    const std::string target = dir.file("copy.bin");
    EXPECT_EQ(recover(cluster, target.c_str(), 2, 'E', "", 1000), kReadError);
    EXPECT_LT(test::readFile(target).size(), 1000u);
    // The part before the cut still copies whole.
    EXPECT_EQ(recover(cluster, target.c_str(), 1, 'E', "", 512), 0);
    EXPECT_TRUE(test::readFile(target) ==
                std::vector<uint8_t>(card.deleted.at("E\\Holiday picture.jpg").begin(),
                                     card.deleted.at("E\\Holiday picture.jpg").begin() + 512));
}

TEST_F(MediaDamage, BootSectorFieldsChangedOneByOne) {
    // Each byte of the boot fields and the signature is inverted in turn, on FAT32, FAT16 and FAT12 (on
    // the smaller two the quick scan runs every time too).
    for (const int bits : {32, 16, 12}) {
        Card card = makeCard(dir, "flip" + std::to_string(bits) + ".img", bits, bits == 32 ? 40960 : bits == 16 ? 8192 : 1440);
        ASSERT_TRUE(card.image);
        const auto originalLayout = card.image->layout();
        std::vector<uint64_t> offsets;
        for (uint64_t at = 0; at < 90; ++at) offsets.push_back(at);
        offsets.insert(offsets.end(), {510, 511});
        for (const uint64_t at : offsets) {
            SCOPED_TRACE("FAT" + std::to_string(bits) + " byte " + std::to_string(at));
            const uint8_t original = card.image->read(at, 1)[0];
            const uint8_t flipped = static_cast<uint8_t>(original ^ 0xFF);
            card.image->write(at, std::span(&flipped, 1));
            // Where a changed field moves the data area, the clusters the entries name hold other bytes
            // than the card's: that volume is read as its boot sector describes it, and only its names
            // and sizes are the card's.
            const auto l = card.image->layout();
            const bool sameData = l.firstDataSector == originalLayout.firstDataSector &&
                                  l.sectorsPerCluster == originalLayout.sectorsPerCluster &&
                                  l.bytesPerSector == originalLayout.bytesPerSector;
            runAll(card.image->path(), sameData ? card.deleted : std::map<std::string, std::string>{},
                   bits != 32 || at % 8 == 0, bits);
            card.image->write(at, std::span(&original, 1));
        }
    }
}

TEST_F(MediaDamage, NamesThatDoNotBelongToTheirEntryGiveWayToTheShortName) {
    Card card = makeCard(dir, "names.img");
    ASSERT_TRUE(card.image);
    const FatImage& image = *card.image;
    // An entry whose attribute says "long name" but which is LIVE1.JPG's short entry, right before the
    // deleted GONE1.JPG: its bytes are not part of a name.
    const uint32_t dcim = card.cluster.at("DCIM       ");
    const uint64_t live = *image.findEntry(dcim, "LIVE1   JPG");
    const uint8_t longNameAttr = 0x0F;
    image.write(live + 11, std::span(&longNameAttr, 1));
    // The deleted "Holiday picture.jpg": one of its two long-name entries carries another checksum.
    const uint64_t holiday = *image.findEntry(card.rootCluster, "\xE5OLIDA~1JPG");
    const uint8_t wrongSum = static_cast<uint8_t>(image.read(holiday - 32 + 13, 1)[0] + 1);
    image.write(holiday - 32 + 13, std::span(&wrongSum, 1));
    // A live file whose clusters are free (so it is kept) with its long-name entries swapped.
    const uint64_t longer = *image.findEntry(card.rootCluster, "AMUCHL~1JPG");
    const std::vector<uint8_t> first = image.read(longer - 96, 32), second = image.read(longer - 64, 32);
    image.write(longer - 96, second);
    image.write(longer - 64, first);
    image.setFatEntry(card.cluster.at("AMUCHL~1JPG"), 0);
    // A live file whose name starts with the character 0xE5, stored as 0x05, with its cluster free.
    const uint64_t keep = *image.findEntry(card.rootCluster, "KEEP    TXT");
    const uint8_t e5 = 0x05;
    image.write(keep, std::span(&e5, 1));
    image.setFatEntry(card.cluster.at("KEEP    TXT"), 0);

    const Outcome o = runAll(image.path(), {});
    EXPECT_EQ(names(o), (std::set<std::string>{"E\\DCIM\\~ONE1.JPG", "E\\~OLIDA~1.JPG", "E\\AMUCHL~1.JPG",
                                               "E\\\xCF\x83" "EEP.TXT", "E\\~LD", "E\\~LD\\~nner.txt"}));
    EXPECT_EQ(o.found.at("E\\DCIM\\~ONE1.JPG").ulFileSize, 1500u);
    EXPECT_EQ(o.found.at("E\\~OLIDA~1.JPG").csLongFileName, "");
}

TEST_F(MediaDamage, BlankNamesNameNothing) {
    Card card = makeCard(dir, "blank.img");
    ASSERT_TRUE(card.image);
    const FatImage& image = *card.image;
    // A live entry whose name starts with a blank and whose cluster is free: garbage, not a nameless file.
    const uint64_t live = *image.findEntry(card.cluster.at("DCIM       "), "LIVE1   JPG");
    image.write(live, std::vector<uint8_t>(11, ' '));
    image.setFatEntry(image.entryCluster(live), 0);
    // The deleted "Holiday picture.jpg" made a folder whose long name is blanks only: it keeps its short name.
    const uint64_t holiday = *image.findEntry(card.rootCluster, "\xE5OLIDA~1JPG");
    const uint8_t folderAttr = 0x10;
    image.write(holiday + 11, std::span(&folderAttr, 1));
    for (const uint64_t part : {holiday - 32, holiday - 64})
        for (const uint64_t unit : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) image.writeLe16(part + unit, u' ');

    const Outcome o = runAll(image.path(), {});
    EXPECT_EQ(names(o), (std::set<std::string>{"E\\DCIM\\~ONE1.JPG", "E\\~OLIDA~1.JPG", "E\\~LD", "E\\~LD\\~nner.txt"}));
    EXPECT_EQ(o.found.at("E\\~OLIDA~1.JPG").bTypeOfFile, 1);
}

TEST_F(MediaDamage, AnOldVolumeLabelIsNoDeletedFile) {
    // mlabel -c leaves the label it clears as a deleted entry of the root.
    auto image = FatImage::make(dir.file("label.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->put("::/GONE.TXT", "gone"));
    ASSERT_EQ(test::runTool({"mlabel", "-i", image->path(), "::CARD2026"}), 0);
    ASSERT_TRUE(image->del("::/GONE.TXT"));
    ASSERT_EQ(test::runTool({"mlabel", "-i", image->path(), "-c"}), 0);
    // mtools clears the attribute of the label it deletes; a system that keeps it leaves a deleted entry
    // with the volume-label bit, which names no file.
    const auto label = image->findEntry(image->layout().rootCluster, "\xE5" "ARD2026   ");
    ASSERT_TRUE(label);
    const uint8_t volumeId = 0x08;
    image->write(*label + 11, std::span(&volumeId, 1));
    const Outcome o = runAll(image->path(), {{"E\\~ONE.TXT", "gone"}});
    EXPECT_EQ(names(o), (std::set<std::string>{"E\\~ONE.TXT"}));
}

TEST_F(MediaDamage, ADeletedNameWhoseFirstSlotWasTakenKeepsItsShortName) {
    // mtools puts a new file in the first free slot: the entry that held the end of a deleted long name.
    // What is left of the name ("A long name for a gone fil") is not the file's name.
    auto image = FatImage::make(dir.file("reuse.img"), 32, 40960, 1);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->put("::/A long name for a gone file.txt", "gone"));
    ASSERT_TRUE(image->put("::/Another deleted file.txt", "another"));
    ASSERT_TRUE(image->del("::/A long name for a gone file.txt"));
    ASSERT_TRUE(image->del("::/Another deleted file.txt"));
    ASSERT_TRUE(image->put("::/NEW.TXT", "new"));
    const Outcome o = runAll(image->path(), {{"E\\~LONGN~1.TXT", "gone"}, {"E\\Another deleted file.txt", "another"}});
    EXPECT_EQ(names(o), (std::set<std::string>{"E\\~LONGN~1.TXT", "E\\Another deleted file.txt"}));
}

TEST_F(MediaDamage, LongNamesThatBelongAreKept) {
    // The checks must not cost a real name: the deleted and the live long names of the card stand.
    Card card = makeCard(dir, "names.img");
    ASSERT_TRUE(card.image);
    card.image->setFatEntry(card.cluster.at("AMUCHL~1JPG"), 0);
    const Outcome o = runAll(card.image->path(), card.deleted);
    EXPECT_TRUE(o.found.count("E\\A much longer holiday name.jpg"));
    EXPECT_EQ(o.found.at("E\\Holiday picture.jpg").csLongFileName, "Holiday picture.jpg");
}

TEST_F(MediaDamage, MirroringOffReadsAndWritesOnlyTheFatInUse) {
    Card card = makeCard(dir, "mirror.img");
    ASSERT_TRUE(card.image);
    const FatImage& image = *card.image;
    image.writeLe16(40, 0x0081);  // mirroring off, FAT 1 in use
    // FAT 0 is stale: it says 5000 is in use and 5001 free; FAT 1 says the opposite.
    image.writeLe32(image.fatEntryOffset(5000, 0), 0x0FFFFFFF);
    image.writeLe32(image.fatEntryOffset(5001, 1), 0x0FFFFFFF);
    fat::CFAT32FileSystem fs;
    ASSERT_EQ(fs.InitialiseImage(image.path(), nullptr), 0);
    uint32_t value = 1;
    ASSERT_EQ(fs.ReadFatEntry(5000, &value), 0);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(fs.WriteFatEntry(5000, 0x0FFFFFFF), 0);
    EXPECT_EQ(image.fatEntry(5000, 1), 0x0FFFFFFFu);
    ASSERT_EQ(fs.WriteFatEntry(5001, 0x00000777), kWriteError);  // in use in the FAT that counts: refused, left alone
    EXPECT_EQ(image.fatEntry(5001, 1), 0x0FFFFFFFu);
    EXPECT_EQ(image.fatEntry(5001, 0), 0u);
    // The stale FAT keeps what it held, and the FAT in use is the one the next lookup sees.
    EXPECT_EQ(image.fatEntry(5000, 0), 0x0FFFFFFFu);
    ASSERT_EQ(fs.ReadFatEntry(5001, &value), 0);
    EXPECT_EQ(value, 0x0FFFFFFFu);
    fs.DeInitialise();
}

}  // namespace
}  // namespace kv
