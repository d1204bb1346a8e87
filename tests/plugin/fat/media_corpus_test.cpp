// The deleted-file scan, the quick scan and the preview copy-out on volumes made by other tools and
// options (mkfs.fat with every sector size and several cluster sizes, FAT counts, reserved areas, no
// alignment, offsets and sfdisk partitions; mformat; the FAT mirror turned off; full, deep and fragmented
// volumes; Unicode names): each finds its known deleted files with their names, sizes and paths, copies
// their bytes back, and leaves the image's bytes as they were.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "detect.h"
#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "partition/partition_scan.h"
#include "platform/library.h"
#include "plugin/fat/media_corpus.h"
#include "plugin/fat/report_recorder.h"
#include "test_host.h"

extern char** environ;

namespace kv {
namespace {

using test::FatImage;
using test::Medium;
using test::patternBytes;
using test::ReportRecorder;

const fat::FatVariant& variantFor(int bits) {
    return bits == 12 ? fat::kFat12Variant : bits == 16 ? fat::kFat16Variant : fat::kFat32Variant;
}

// sfdisk reads its script from standard input; runTool gives none, so this one does.
int runWithInput(const std::vector<std::string>& argv, const std::string& inputFile) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One way of making a volume: the tool's arguments, the image size, and where the volume starts.
struct Recipe {
    const char* name;
    int fatBits;
    enum class Tool { MkfsFat, Mformat, SfdiskPartition, Offset } tool;
    std::vector<std::string> args;  // the formatter's options (mkfs.fat or mformat)
    uint64_t sizeKiB;               // the volume's size (the disk's for a partition)
    uint64_t startSector = 0;       // partition or --offset start, in 512-byte sectors
    bool mirrorOff = false;         // FAT32: mirroring off, the second FAT active, the first one stale
};

std::optional<Medium> makeMedium(const test::TempDir& dir, const Recipe& r) {
    Medium medium{dir.file(std::string(r.name) + ".img"), 0};
    const std::string size = std::to_string(r.sizeKiB);
    std::vector<std::string> argv;
    switch (r.tool) {
    case Recipe::Tool::MkfsFat:
        argv = {"mkfs.fat", "-F", std::to_string(r.fatBits)};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        argv.insert(argv.end(), {"-C", medium.path, size});
        break;
    case Recipe::Tool::Mformat:
        argv = {"mformat", "-i", medium.path, "-C", "-T", std::to_string(r.sizeKiB * 2)};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        argv.push_back("::");
        break;
    case Recipe::Tool::SfdiskPartition:
    case Recipe::Tool::Offset: {
        std::filesystem::resize_file((std::ofstream(medium.path), medium.path), (r.sizeKiB + 1024) * 1024);
        if (r.tool == Recipe::Tool::SfdiskPartition) {
            const std::string script = dir.file("sfdisk.txt");
            std::ofstream(script) << "label: dos\nstart=" << r.startSector << ", type=c\n";
            if (runWithInput({"sfdisk", medium.path}, script) != 0) return std::nullopt;
        }
        argv = {"mkfs.fat", "-F", std::to_string(r.fatBits)};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        // --offset counts logical sectors of the size -S chose.
        uint32_t sectorSize = 512;
        for (size_t i = 0; i + 1 < r.args.size(); ++i)
            if (r.args[i] == "-S") sectorSize = static_cast<uint32_t>(std::stoul(r.args[i + 1]));
        argv.insert(argv.end(),
                    {"--offset=" + std::to_string(r.startSector * 512 / sectorSize), medium.path, size});
        medium.offset = r.startSector * 512;
        break;
    }
    }
    if (test::runTool(argv) != 0) return std::nullopt;
    return medium;
}

// What the scan must give back for one deleted file or folder.
struct Expected {
    std::string content;  // the file's bytes (folders: empty)
    bool folder = false;
};

// The standard tree: live files, deleted files with short, accented, CJK and emoji names (emoji written
// into the long-name entry by hand: mtools drops the high bits of characters above U+FFFF), an empty
// deleted file, and a deleted folder tree. Answers the deleted entries by path below the root ("DCIM\...").
std::optional<std::map<std::string, Expected>> populate(const Medium& m, uint32_t clusterBytes) {
    std::map<std::string, Expected> deleted;
    const std::string live1 = patternBytes(3 * clusterBytes + 17, 1), live2 = patternBytes(100, 2);
    const std::string photo = patternBytes(5 * clusterBytes + 3, 3), resume = patternBytes(700, 4),
                      cjk = patternBytes(2 * clusterBytes, 5), emoji = patternBytes(clusterBytes + 1, 6),
                      inner = patternBytes(300, 7), deep = patternBytes(2 * clusterBytes + 9, 8);
    const bool made = m.mkdir("::/DCIM") && m.mkdir("::/DCIM/100CANON") && m.mkdir("::/Docs") &&
                      m.mkdir("::/OLD") && m.mkdir("::/OLD/SUB") &&
                      m.put("::/DCIM/100CANON/IMG_0001.JPG", live1) && m.put("::/Docs/keep.txt", live2) &&
                      m.put("::/DCIM/100CANON/IMG_0002.JPG", photo) && m.put("::/Docs/Résumé café.txt", resume) &&
                      m.put("::/中文文件名.txt", cjk) && m.put("::/ab emoji photo.jpg", emoji) &&
                      m.put("::/EMPTY.TXT", "") && m.put("::/OLD/inner file.txt", inner) &&
                      m.put("::/OLD/SUB/DEEP.BIN", deep);
    if (!made) return std::nullopt;
    // "ab" becomes U+1F4F7 (a camera) as the surrogate pair D83D DCF7: the same two UTF-16 units.
    const Medium::Layout l = m.layout();
    const uint64_t from = (l.fatSectors != 0 && l.rootEntries != 0 ? l.rootRegion : l.firstData) * l.bytesPerSector;
    const auto part = m.findEntry(from, 4u << 20, std::string("\x01" "a\0b\0 \0e\0m\0", 11), 0x0F);
    if (!part) return std::nullopt;
    m.writeLe16(*part + 1, 0xD83D);
    m.writeLe16(*part + 3, 0xDCF7);
    // mtools would not match the name it cannot read: the file goes by its short name.
    const std::vector<uint8_t> shortEntry = m.read(*part + 32, 11);
    auto field = [&](size_t at, size_t n) {
        std::string text(shortEntry.begin() + at, shortEntry.begin() + at + n);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    if (!(m.del("::/DCIM/100CANON/IMG_0002.JPG") && m.del("::/Docs/Résumé café.txt") && m.del("::/中文文件名.txt") &&
          m.del("::/" + field(0, 8) + "." + field(8, 3)) && m.del("::/EMPTY.TXT") && m.deltree("::/OLD")))
        return std::nullopt;
    deleted["DCIM\\100CANON\\~MG_0002.JPG"] = {photo};
    deleted["Docs\\Résumé café.txt"] = {resume};
    deleted["中文文件名.txt"] = {cjk};
    deleted["\xF0\x9F\x93\xB7 emoji photo.jpg"] = {emoji};
    deleted["~MPTY.TXT"] = {""};
    deleted["~LD"] = {"", true};
    deleted["~LD\\inner file.txt"] = {inner};
    deleted["~LD\\~UB"] = {"", true};
    deleted["~LD\\~UB\\~EEP.BIN"] = {deep};
    return deleted;
}

// Turns FAT32 mirroring off with the second FAT active, and makes the first FAT what it was when the
// volume was new: a reader of the wrong FAT sees every live file's clusters free.
void turnMirrorOff(const Medium& m, const std::vector<uint8_t>& freshFat) {
    const Medium::Layout l = m.layout();
    m.writeLe16(40, 0x0081);
    m.write(l.fatByte(0), freshFat);
}

class MediaCorpus : public ::testing::TestWithParam<Recipe> {
protected:
    void SetUp() override { ReportRecorder::reset(); }
    void TearDown() override {
        kv::test::noDrives();
        SetSectorSize(512);
    }
    static void quickCallback(const QuickScanReport&) {}
    test::TempDir dir;
};

TEST_P(MediaCorpus, FindsAndCopiesTheDeletedFilesWithoutWritingTheMedium) {
    const Recipe& r = GetParam();
    auto medium = makeMedium(dir, r);
    ASSERT_TRUE(medium) << "the formatter refused the recipe";
    const Medium::Layout l = medium->layout();
    ASSERT_NE(l.bytesPerSector, 0u);
    const std::vector<uint8_t> freshFat = medium->read(l.fatByte(0), l.fatSectors * l.bytesPerSector);
    auto deleted = populate(*medium, static_cast<uint32_t>(l.clusterBytes()));
    ASSERT_TRUE(deleted) << "mtools could not build the tree";
    if (r.mirrorOff) turnMirrorOff(*medium, freshFat);
    const std::string before = test::imageDigest(medium->path);

    if (medium->offset == 0) {
        // The engine's detection names the variant from the boot sector.
        EXPECT_EQ(engine::detectFileSystem(' ', medium->path).fsType, r.fatBits == 12 ? kFsFat12
                                                                       : r.fatBits == 16 ? kFsFat16
                                                                                         : kFsFat32);
        setenv("KELVANE_DRIVES", ("E=" + medium->path).c_str(), 1);
        fat::CFATFileSystem fs(variantFor(r.fatBits));
        ASSERT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
        ASSERT_EQ(fs.ScanDrive(), 0);
        std::map<std::string, const FindFileStruct*> found;
        for (const FindFileStruct& f : ReportRecorder::results) {
            ASSERT_EQ(f.csFilePath.rfind("E\\", 0), 0u) << f.csFilePath;
            found[f.csFilePath.substr(2) + f.csFileName] = &f;
        }
        std::set<std::string> foundNames, expectedNames;
        for (const auto& [path, f] : found) foundNames.insert(path);
        for (const auto& [path, e] : *deleted) expectedNames.insert(path);
        EXPECT_EQ(foundNames, expectedNames);
        // The UTF-16 forms keep the characters above U+FFFF as their surrogate pairs.
        if (const auto it = found.find("\xF0\x9F\x93\xB7 emoji photo.jpg"); it != found.end()) {
            EXPECT_EQ(it->second->unicodeFileName, u"\U0001F4F7 emoji photo.jpg");
        }
        if (const auto it = found.find("Docs\\Résumé café.txt"); it != found.end()) {
            EXPECT_EQ(it->second->unicodeFileName, u"Résumé café.txt");
            EXPECT_EQ(it->second->unicodeFilePath, u"E\\Docs\\");
        }

        int copies = 0;
        for (const auto& [path, e] : *deleted) {
            auto it = found.find(path);
            if (it == found.end()) continue;
            const FindFileStruct& f = *it->second;
            EXPECT_EQ(f.bTypeOfFile, e.folder ? 1 : 0) << path;
            if (e.folder) continue;
            EXPECT_EQ(f.ulFileSize, e.content.size()) << path;
            if (e.content.empty()) continue;
            // The copy goes through the core's loop on every variant, and through fsfat32's export on FAT32.
            const auto bytes = test::copyThroughCore(fs, f.ulStartClustNo, f.ulFileSize, dir.file("copy.bin"));
            ASSERT_TRUE(bytes) << path;
            EXPECT_TRUE(*bytes == std::vector<uint8_t>(e.content.begin(), e.content.end())) << path;
            ++copies;
        }
        EXPECT_EQ(copies, 6);
        fs.QuickScan('E', &quickCallback);
        fs.DeInitialise();

        if (r.fatBits == 32) {
            auto library = platform::Library::load("fsfat32");
            ASSERT_NE(library, nullptr);
            auto recover = library->get<plugin::RecoverForPreview>("RecoverForPreview");
            ASSERT_NE(recover, nullptr);
            for (const auto& [path, e] : *deleted) {
                if (e.content.empty() || !found.count(path)) continue;
                const FindFileStruct& f = *found[path];
                const std::string target = dir.file("preview.bin");
                EXPECT_EQ(recover(f.ulStartClustNo, target.c_str(), f.ulTotSecOfFile, 'E', "", f.ulFileSize), 0)
                    << path;
                EXPECT_TRUE(test::readFile(target) == std::vector<uint8_t>(e.content.begin(), e.content.end()))
                    << path;
            }
        }
    } else {
        // A volume inside a disk: the engine's detection of the partition, then the plug-in in partition
        // mode, which lists every folder (live and deleted) of the volume and every deleted file, each once
        // (the files were left out before, so a partition scan never gave back what it is run for).
        setenv("KELVANE_DRIVES", ("PhysicalDrive3=" + medium->path).c_str(), 1);
        int fsType = 0;
        EXPECT_EQ(engine::GetFileSystemPhysical(3, r.startSector, fsType), 0);
        EXPECT_EQ(fsType, r.fatBits == 16 ? kFsFat16 : r.fatBits == 12 ? kFsFat12 : kFsFat32);
        std::multiset<std::string> entries;
        auto collect = [&] {
            entries.clear();
            for (const PartitionFileRecord& rec : ReportRecorder::partitionRecords) {
                if (rec.file.csFileName == report::kStepUp) continue;
                const std::string path = rec.file.csFilePath + rec.file.csFileName;
                entries.insert(path);
                const auto it = deleted->find(path.substr(1));
                if (it == deleted->end()) continue;
                EXPECT_EQ(rec.file.bTypeOfFile, it->second.folder ? 1 : 0) << path;
                if (!it->second.folder) {
                    EXPECT_EQ(rec.file.ulFileSize, it->second.content.size()) << path;
                }
            }
            ReportRecorder::partitionRecords.clear();
        };
        std::multiset<std::string> expected = {"\\DCIM", "\\DCIM\\100CANON", "\\Docs"};
        for (const auto& [path, e] : *deleted) expected.insert("\\" + path);
        fat::CFATFileSystem fs(variantFor(r.fatBits));
        ASSERT_EQ(fs.InitialisePartition(3, r.startSector, &ReportRecorder::partitionCallback), 0);
        EXPECT_EQ(fs.ScanDrive(), 0);
        fs.DeInitialise();
        collect();
        EXPECT_EQ(entries, expected);
        if (r.fatBits == 32) {
            auto library = platform::Library::load("fsfat32");
            ASSERT_NE(library, nullptr);
            auto init = library->get<plugin::InitialisePlugInP>("InitialisePlugInP");
            auto scan = library->get<plugin::ScanDisk>("ScanDisk");
            auto deinit = library->get<plugin::DeInitializePlugIn>("DeInitializePlugIn");
            ASSERT_EQ(init(3, r.startSector, &ReportRecorder::partitionCallback), 0);
            EXPECT_EQ(scan(), 0);
            deinit();
            collect();
            EXPECT_EQ(entries, expected);
        }
    }
    EXPECT_EQ(test::imageDigest(medium->path), before) << "the medium was written";
}

// Scans a drive-letter volume through the core and answers the results by path below the root.
std::map<std::string, FindFileStruct> scanByPath(const std::string& imagePath, int bits) {
    ReportRecorder::reset();
    setenv("KELVANE_DRIVES", ("E=" + imagePath).c_str(), 1);
    fat::CFATFileSystem fs(variantFor(bits));
    std::map<std::string, FindFileStruct> found;
    EXPECT_EQ(fs.InitialiseDrive('E', &ReportRecorder::callback), 0);
    EXPECT_EQ(fs.ScanDrive(), 0);
    fs.DeInitialise();
    for (const FindFileStruct& f : ReportRecorder::results) found[f.csFilePath.substr(2) + f.csFileName] = f;
    return found;
}

// Copies a found file out through the core (the preview's loop): its bytes.
std::vector<uint8_t> copyOut(const std::string& imagePath, int bits, const FindFileStruct& f, const std::string& target) {
    setenv("KELVANE_DRIVES", ("E=" + imagePath).c_str(), 1);
    fat::CFATFileSystem fs(variantFor(bits));
    EXPECT_EQ(fs.InitialiseDrive('E', nullptr), 0);
    auto bytes = test::copyThroughCore(fs, f.ulStartClustNo, f.ulFileSize, target);
    fs.DeInitialise();
    return bytes ? *bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST_F(MediaCorpus, AFullVolumeGivesTheFilesDeletedFromIt) {
    // A FAT12 floppy whose 16-entry root and whose data area are both filled, then three files deleted.
    const Medium m{dir.file("full.img"), 0};
    ASSERT_EQ(test::runTool({"mkfs.fat", "-F", "12", "-s", "1", "-r", "16", "-C", m.path, "1440"}), 0);
    ASSERT_TRUE(m.mkdir("::/FILL"));
    std::vector<std::string> argv = {"mcopy", "-i", m.path};
    std::map<std::string, std::string> contents;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "F" + std::to_string(10 + i) + ".BIN";
        contents[name] = patternBytes(3000 + 100 * i, 40 + i);
        std::ofstream(dir.file(name), std::ios::binary) << contents[name];
        argv.push_back(dir.file(name));
    }
    argv.push_back("::/");
    test::runTool(argv);  // the root takes 15 of them, beside FILL
    for (int i = 0; test::runTool({"mcopy", "-i", m.path, dir.file("F10.BIN"), "::/FILL/X" + std::to_string(i) + ".BIN"}) == 0;)
        ASSERT_LT(++i, 1000);  // until the data area is full
    for (const char* name : {"F11.BIN", "F17.BIN", "F24.BIN"}) ASSERT_TRUE(m.del(std::string("::/") + name));
    const std::string before = test::imageDigest(m.path);
    const auto found = scanByPath(m.path, 12);
    for (const char* name : {"F11.BIN", "F17.BIN", "F24.BIN"}) {
        const std::string shown = "~" + std::string(name + 1);
        ASSERT_TRUE(found.count(shown)) << shown;
        EXPECT_EQ(found.at(shown).ulFileSize, contents[name].size());
        EXPECT_EQ(copyOut(m.path, 12, found.at(shown), dir.file("copy.bin")), bytesOf(contents[name])) << name;
    }
    // Anything else found is what mtools left of the copy that met the full disk, in FILL.
    for (const auto& [path, f] : found) {
        const bool mine = path == "~11.BIN" || path == "~17.BIN" || path == "~24.BIN";
        EXPECT_TRUE(mine || path.rfind("FILL\\", 0) == 0) << path;
    }
    EXPECT_EQ(test::imageDigest(m.path), before);
}

TEST_F(MediaCorpus, DeepFoldersKeepTheirWholePath) {
    auto made = FatImage::make(dir.file("deep.img"), 16, 8192, 1);
    ASSERT_TRUE(made);
    Medium m{made->path(), 0};
    std::string dos = "::", shown;
    for (int level = 1; level <= 40; ++level) {
        const std::string name = "Level " + std::to_string(level);
        dos += "/" + name;
        shown += name + "\\";
        ASSERT_TRUE(m.mkdir(dos)) << dos;
    }
    const std::string content = patternBytes(5000, 77);
    ASSERT_TRUE(m.put(dos + "/bottom file.dat", content));
    ASSERT_TRUE(m.put(dos + "/KEEP.DAT", "kept"));
    ASSERT_TRUE(m.del(dos + "/bottom file.dat"));
    const auto found = scanByPath(m.path, 16);
    ASSERT_EQ(found.size(), 1u);
    const std::string path = shown + "bottom file.dat";
    ASSERT_TRUE(found.count(path)) << found.begin()->first;
    EXPECT_EQ(copyOut(m.path, 16, found.at(path), dir.file("copy.bin")), bytesOf(content));
    EXPECT_EQ(found.at(path).csBitString, std::string(41, '1'));
}

TEST_F(MediaCorpus, AFragmentedFileIsFoundAndCopiedPastTheLiveFilesBetweenItsRuns) {
    // Twenty two-cluster files, every other one deleted, then a large file that fills the holes and
    // goes on past them, deleted in turn.
    auto made = FatImage::make(dir.file("frag.img"), 32, 40960, 1);
    ASSERT_TRUE(made);
    Medium m{made->path(), 0};
    std::map<std::string, std::string> small;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "S" + std::to_string(10 + i) + ".BIN";
        small[name] = patternBytes(1024, 100 + i);
        ASSERT_TRUE(m.put("::/" + name, small[name]));
    }
    for (int i = 0; i < 20; i += 2) ASSERT_TRUE(m.del("::/S" + std::to_string(10 + i) + ".BIN"));
    // mtools starts looking for free clusters where the FSInfo sector's hint says: from the start, so
    // the holes are filled first, as a camera that searches the FAT from its start would.
    m.writeLe32(uint64_t{m.le(48, 2)} * 512 + 492, 2);
    const std::string large = patternBytes(30 * 512, 200);
    ASSERT_TRUE(m.put("::/LARGE.BIN", large));
    const uint32_t largeStart = made->entryCluster(*made->findEntry(made->layout().rootCluster, "LARGE   BIN"));
    ASSERT_NE(made->fatEntry(largeStart + 1), largeStart + 2);  // its second cluster is not next to its third
    ASSERT_TRUE(m.del("::/LARGE.BIN"));
    const std::string before = test::imageDigest(m.path);

    const auto found = scanByPath(m.path, 32);
    std::set<std::string> names;
    for (const auto& [path, f] : found) names.insert(path);
    // LARGE.BIN took the first free slot of the root, S10.BIN's.
    std::set<std::string> expected = {"~ARGE.BIN"};
    for (int i = 2; i < 20; i += 2) expected.insert("~" + std::to_string(10 + i) + ".BIN");
    EXPECT_EQ(names, expected);
    for (int i = 2; i < 20; i += 2) {
        const auto it = found.find("~" + std::to_string(10 + i) + ".BIN");
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second.ulFileSize, 1024u);
    }
    ASSERT_TRUE(found.count("~ARGE.BIN"));
    const FindFileStruct& f = found.at("~ARGE.BIN");
    EXPECT_EQ(f.ulFileSize, large.size());
    EXPECT_EQ(f.ulStartClustNo, largeStart);
    // A deleted file's chain is gone: the copy takes the free clusters from its first one on, passing over
    // those the live S11.BIN, S13.BIN ... hold, as the writer passed over them: the file comes back whole.
    const auto copy = copyOut(m.path, 32, f, dir.file("copy.bin"));
    ASSERT_EQ(copy.size(), large.size());
    EXPECT_TRUE(copy == bytesOf(large));
    EXPECT_EQ(test::imageDigest(m.path), before);
}

using T = Recipe::Tool;
INSTANTIATE_TEST_SUITE_P(
    Tools, MediaCorpus,
    ::testing::Values(
        Recipe{"fat12_s512_c1", 12, T::MkfsFat, {"-S", "512", "-s", "1"}, 1440},
        Recipe{"fat12_s1024_c2", 12, T::MkfsFat, {"-S", "1024", "-s", "2"}, 4000},
        Recipe{"fat12_s4096_c1_f1", 12, T::MkfsFat, {"-S", "4096", "-s", "1", "-f", "1"}, 8000},
        Recipe{"fat16_s512_c4", 16, T::MkfsFat, {"-S", "512", "-s", "4"}, 20480},
        Recipe{"fat16_s2048_c1_R9", 16, T::MkfsFat, {"-S", "2048", "-s", "1", "-R", "9"}, 20480},
        Recipe{"fat16_s512_c1_f1_a", 16, T::MkfsFat, {"-s", "1", "-f", "1", "-a"}, 8192},
        Recipe{"fat32_s512_c1", 32, T::MkfsFat, {"-S", "512", "-s", "1"}, 40960},
        Recipe{"fat32_s1024_c1_R40", 32, T::MkfsFat, {"-S", "1024", "-s", "1", "-R", "40"}, 81920},
        Recipe{"fat32_s2048_c2_f1", 32, T::MkfsFat, {"-S", "2048", "-s", "2", "-f", "1"}, 307200},
        Recipe{"fat32_s4096_c1", 32, T::MkfsFat, {"-S", "4096", "-s", "1"}, 307200},
        Recipe{"fat32_s512_c8_a", 32, T::MkfsFat, {"-s", "8", "-a"}, 307200},
        Recipe{"fat32_s512_c1_mirror_off", 32, T::MkfsFat, {"-s", "1"}, 40960, 0, true},
        Recipe{"mformat_fat12", 12, T::Mformat, {"-h", "2", "-s", "18"}, 1440},
        Recipe{"mformat_fat16", 16, T::Mformat, {"-h", "64", "-s", "32", "-c", "4"}, 20480},
        Recipe{"mformat_fat32", 32, T::Mformat, {"-h", "64", "-s", "32", "-F", "-c", "1"}, 70000},
        Recipe{"sfdisk_fat32", 32, T::SfdiskPartition, {"-s", "1"}, 47000, 2048},
        Recipe{"sfdisk_fat16", 16, T::SfdiskPartition, {"-s", "2"}, 20000, 63},
        Recipe{"offset_fat32_s4096", 32, T::Offset, {"-S", "4096", "-s", "1"}, 290000, 2048}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kv
