// fsntfs.so as the engine sees it: loaded by name, bound by export name, scanned and saved through its
// exports: reports, results, two images in one process, pause, cancel, the saves it refuses, and what a
// save answers for each way it can end.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "ntfs/ntfs_format.h"
#include "platform/events.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "plugin/frame/target_fills_up.h"
#include "plugin/ntfs/ntfs_image.h"
#include "plugin/ntfs/second_place_volume.h"
#include "test_host.h"

namespace kv {
namespace {

// What the NTFS scan reported, kept by the callbacks.
struct Recorder {
    // The mutex guards the vectors below. steps and finished are atomics, so the test thread can
    // poll them while a scan on another thread is still reporting, as the pause test does.
    static inline std::mutex lock;
    static inline std::vector<std::string> kinds;
    static inline std::vector<std::string> folders;  // the paths of the folder reports
    static inline std::vector<NtfsScanEntry> entries;
    static inline std::vector<FindFileStruct> imageFiles;
    // Counts kStepUp reports; the drive scan sends one per MFT record, so it is checked against
    // NTFSGetNumMFTRecords.
    static inline std::atomic<uint64_t> steps{0};
    static inline std::atomic<bool> finished{false};
    static void reset() {
        std::lock_guard guard(lock);
        kinds.clear();
        folders.clear();
        entries.clear();
        imageFiles.clear();
        steps = 0;
        finished = false;
    }
    // Step reports are only counted and return before the lock, so the many per-record steps never
    // wait on the mutex. Every other report is kept as "kind/subKind", and folder reports also
    // keep their path. At the finished-scan report the results are copied out, the engine's vector
    // is cleared through the report's pointer, and finished is set last, once entries is in place.
    static void ntfs(const NtfsScanReport& r) {
        if (r.kind == report::kStepUp) {
            ++steps;
            return;
        }
        std::lock_guard guard(lock);
        kinds.push_back(r.kind + "/" + r.subKind);
        if (r.subKind == report::kFolder) folders.push_back(r.path);
        if (r.kind == report::kFinishedScan && r.results) {
            entries = *r.results;
            r.results->clear();
            finished = true;
        }
    }
    // The callback for an image attached by path receives plain ScanReports. Only their kind is
    // kept, and at the finished report the FindFileStruct results are moved out of the engine's
    // vector.
    static void fat(const ScanReport& r) {
        if (r.kind == report::kStepUp) return;
        std::lock_guard guard(lock);
        kinds.push_back(r.kind);
        if (r.kind == report::kFinishedScan && r.results) imageFiles = std::move(*r.results);
    }
};

class FsntfsModule : public testing::Test {
protected:
    // The NTFS corpus and the quick-formatted volume are built once for the whole suite, because
    // building them runs mkntfs and a fixture tool. Each is an optional: a failed build leaves it
    // empty, and SetUp then fails every test with a message. The teardown deletes them in reverse
    // order, so the TempDir that holds the images goes last.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        corpus_ = new std::optional<test::NtfsCorpus>(test::makeNtfsCorpus(*dir_, "m"));
        quick_ = new std::optional<test::QuickCorpus>(test::makeQuickFormatted(*dir_, "q"));
    }
    static void TearDownTestSuite() {
        delete quick_;
        delete corpus_;
        delete dir_;
    }
    // Each test starts with empty recorders and a freshly loaded fsntfs, with drive E set to the
    // corpus and drive Q to the quick volume.
    void SetUp() override {
        ASSERT_TRUE(*corpus_) << "mkntfs or the fixture tool failed";
        Recorder::reset();
        library = platform::Library::load("fsntfs");
        ASSERT_NE(library, nullptr) << "fsntfs.so not found in the program folder";
        ASSERT_TRUE(*quick_) << "mkntfs or the fixture tool failed";
        setenv("KELVANE_DRIVES", ("E=" + (*corpus_)->image + ";Q=" + (*quick_)->image).c_str(), 1);
    }
    // Several tests point KELVANE_DRIVES at other images, so the drive table is cleared after
    // every test.
    void TearDown() override { kv::test::noDrives(); }
    template <typename Fn>
    Fn bind(const char* name) {
        Fn fn = library->get<Fn>(name);
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    // A linear search of the last finished scan's entries; it returns the first entry with that
    // name, or null when the scan listed none.
    const NtfsScanEntry* entry(const std::string& name) const {
        for (const NtfsScanEntry& e : Recorder::entries)
            if (e.name == name) return &e;
        return nullptr;
    }
    // A whole drive scan of E: attach with the NTFS callback, scan, detach. The attach and detach
    // codes are checked here, the scan's code is returned, and the entries stay in Recorder for
    // entry() to search.
    int scanDrive() {
        EXPECT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('E', &Recorder::ntfs), 0);
        const int rc = bind<plugin::ScanDrive>("ScanDrive")();
        EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
        return rc;
    }
    // Saves from drive E by MFT reference, with an empty image path. The size is passed apart from
    // the entry so that tests can ask for a size other than the record's.
    int save(const NtfsScanEntry& e, const std::string& target, uint64_t size) {
        return bind<plugin::RecoverForPreview>("RecoverForPreview")(e.mftReference, target.c_str(), 0, 'E', "", size);
    }

    static test::TempDir* dir_;
    static std::optional<test::NtfsCorpus>* corpus_;
    static std::optional<test::QuickCorpus>* quick_;
    std::unique_ptr<platform::Library> library;
};
// The suite's shared fixtures stay null until SetUpTestSuite builds them.
test::TempDir* FsntfsModule::dir_ = nullptr;
std::optional<test::NtfsCorpus>* FsntfsModule::corpus_ = nullptr;
std::optional<test::QuickCorpus>* FsntfsModule::quick_ = nullptr;

// Both directions are checked: every plug-in name the engine binds is exported, and the FAT-only
// names and a mangled C++ symbol of the frame are not.
TEST_F(FsntfsModule, ExportsExactlyThePlugInNames) {
    for (const char* name :
         {"InitialisePlugInD", "InitialisePlugInDU", "InitialisePlugInI", "InitialisePlugInP", "DeInitializePlugIn",
          "ScanDrive", "ScanDisk", "NTFSGetNumMFTRecords", "CallPauseScan", "PauseQuickScan", "RecoverForPreview",
          "RecoverForPreviewNTFS", "QuickScan", "SectorScan", "CheckCrossLinks", "RecoverFromKnownCluster",
          "RecoverFilePhysical", "RecoverUnicodeForPreview", "RawFilePreview"})
        EXPECT_NE(library->symbol(name), nullptr) << name;
    for (const char* name : {"RecoverFile", "CheckFileInFAT", "GetClusterChain", "GetNumRootDirEntries",
                             "InitialisePlugInPhy", "PhysicalSectorScan", "_ZN2kv5frame6theAppEv"})
        EXPECT_EQ(library->symbol(name), nullptr) << name;
    // A quick scan with no callback is refused before any drive is opened.
    EXPECT_EQ(bind<plugin::QuickScan>("QuickScan")('E', nullptr), kInvalidParameter);
}

// F is not in KELVANE_DRIVES, so the attach answers kDeviceGone, yet one report has already
// arrived.
TEST_F(FsntfsModule, DriveScanReportsAndHandsOverItsFiles) {
    EXPECT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('F', &Recorder::ntfs), kDeviceGone);
    ASSERT_EQ(Recorder::kinds.size(), 1u);  // the start report comes before the open
    EXPECT_EQ(Recorder::kinds[0], "Progress_Message/RBS");
    Recorder::reset();

    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('E', &Recorder::ntfs), 0);
    // The record count is read while the drive is attached. The same attach stores the volume's
    // 512-byte sector size under BytesPerSec for the current user.
    const uint64_t records = bind<plugin::NTFSGetNumMFTRecords>("NTFSGetNumMFTRecords")();
    EXPECT_GT(records, 1000u);
    EXPECT_EQ(platform::regReadDword(platform::Hive::CurrentUser, "Software\\Kelvane", "BytesPerSec"), 512u);
    EXPECT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), 0);
    EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    // One step per MFT record: the count of kStepUp reports equals the record count exactly.
    EXPECT_EQ(Recorder::steps.load(), records);
    EXPECT_EQ(Recorder::kinds.back(), "finished scan/END");
    const NtfsScanEntry* nested = entry("a.jpg");
    ASSERT_NE(nested, nullptr);
    // Folder paths start with the bare drive letter, with no colon, and end with a backslash.
    EXPECT_EQ(nested->folderPath, "E\\Photos\\2006\\");
    EXPECT_EQ(nested->driveLetter, 'E');
    EXPECT_EQ(nested->size, 70000u);
    const NtfsScanEntry* root = entry("root.bin");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->folderPath, "E\\");
    // The UTF-8 name and its UTF-16 form must match, including a character outside the Basic
    // Multilingual Plane, which takes a surrogate pair in UTF-16.
    const NtfsScanEntry* accented = entry("\xc3\xa9t\xc3\xa9 \xc3\xbcn\xc3\xaf \xf0\x9f\x98\x80.txt");
    ASSERT_NE(accented, nullptr);
    EXPECT_EQ(accented->unicodeName, u"\u00e9t\u00e9 \u00fcn\u00ef \U0001F600.txt");

    // Each folder record met is reported with its whole path, nested and deleted folders alike; the
    // root's own record as "E\.".
    const std::set<std::string> folders(Recorder::folders.begin(), Recorder::folders.end());
    for (const char* path : {"E\\.", "E\\Photos", "E\\Photos\\2006", "E\\Gone", "E\\Gone\\Inner", "E\\Late"})
        EXPECT_EQ(folders.count(path), 1u) << path;
    // rfind with position 0 only matches at the start, so this checks that every folder path
    // begins with "E\".
    for (const std::string& path : folders) EXPECT_EQ(path.rfind("E\\", 0), 0u) << path;
}

// Each refusal must answer its code and leave no file at the target. The sequence case adds one to
// the top 16 bits of the reference, where an NTFS file reference keeps the record's sequence
// number. Record 5 is the volume's root directory, which is in use.
TEST_F(FsntfsModule, SavesRefuseWhatTheyCannotCopyWhole) {
    scanDrive();
    const NtfsScanEntry* packed = entry((*corpus_)->compressedName);
    const NtfsScanEntry* root = entry("root.bin");
    ASSERT_TRUE(packed && root);
    struct Case {
        const char* what;
        uint64_t reference;
        uint64_t size;
        int result;
    };
    const Case cases[] = {
        {"compressed data", packed->mftReference, packed->size, kNotDone},
        {"another size than the record's", root->mftReference, root->size + 1, kTargetNotOpened},
        {"another sequence number", root->mftReference + (uint64_t{1} << 48), root->size, kTargetNotOpened},
        {"a record in use", 5, root->size, kTargetNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the same target name. Each expectation is that nothing was created, so
        // no unlink is needed between cases.
        const std::string target = dir_->file("refused");
        EXPECT_EQ(bind<plugin::RecoverForPreview>("RecoverForPreview")(c.reference, target.c_str(), 0, 'E', "", c.size),
                  c.result);
        struct stat st {};
        EXPECT_NE(::stat(target.c_str(), &st), 0) << "a target was created";
    }
    // With the record's own reference and size, the same file saves byte for byte as the corpus
    // wrote it.
    const std::string target = dir_->file("root.bin");
    ASSERT_EQ(save(*root, target, root->size), 0);
    EXPECT_EQ(test::readFile(target), test::readFile((*corpus_)->saved.at(0).content));
}

// A deleted file's record rewritten in place between the scan and its save (its run naming another deleted
// file's clusters, its sequence number, flags and sizes kept): the save refuses it as the record the scan
// listed no longer, before a target exists, and never writes the other file's bytes; the others save.
TEST_F(FsntfsModule, ASaveRefusesARecordRewrittenSinceTheScan) {
    // A sparse copy is scanned as drive R, so that rewriting a record there leaves the shared
    // corpus untouched for the other tests.
    test::TempDir places;
    const std::string image = places.file("rewritten.img");
    ASSERT_EQ(test::runTool({"cp", "--sparse=always", (*corpus_)->image, image}), 0);
    setenv("KELVANE_DRIVES", ("E=" + (*corpus_)->image + ";R=" + image).c_str(), 1);
    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('R', &Recorder::ntfs), 0);
    ASSERT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), 0);
    EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    const NtfsScanEntry* root = entry("root.bin");
    const NtfsScanEntry* nested = entry("a.jpg");
    ASSERT_TRUE(root && nested);
    const auto boot = ntfs::parseBootSector(test::readImage(image, 0, 512));
    ASSERT_TRUE(boot);
    // The file's size rounded up to whole clusters: for example 5000 bytes at 4096 per cluster
    // gives (5000 + 4095) / 4096 = 2.
    const uint64_t clusters = (root->size + boot->clusterBytes - 1) / boot->clusterBytes;
    // a.jpg's first data sector divided by sectorsPerCluster gives its first cluster, and
    // root.bin's record is rewritten to run over that many clusters there.
    ASSERT_TRUE(test::pointDataAt(image, u"root.bin", nested->firstDataSector / boot->sectorsPerCluster, clusters));

    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    const std::string refused = places.file("root.bin");
    // The rewritten record must be refused with kTargetNotOpened and no target file.
    EXPECT_EQ(recover(root->mftReference, refused.c_str(), 0, 'R', "", root->size), kTargetNotOpened);
    struct stat st {};
    EXPECT_NE(::stat(refused.c_str(), &st), 0) << "a target was created";
    const std::string saved = places.file("a.jpg");
    // a.jpg, whose clusters the rewritten record now names, still saves whole.
    ASSERT_EQ(recover(nested->mftReference, saved.c_str(), 0, 'R', "", nested->size), 0);
    EXPECT_EQ(test::readFile(saved), test::readFile((*corpus_)->saved.at(1).content));
}

// A small tmpfs mounted over a folder for the life of the object, where mounts can be made (as root);
// mounted() tells whether it is there.
class SmallTmpfs {
public:
    // Mounting succeeds only with the right to mount, and mounted_ keeps the result. size=64k caps
    // the place, so a larger copy fails part-way.
    SmallTmpfs(const std::string& folder, unsigned long flags) : folder_(folder) {
        std::filesystem::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, "size=64k") == 0;
    }
    ~SmallTmpfs() {
        // Unmounted only if the mount was made. MNT_DETACH detaches at once even while something
        // in the mount is still open.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Each outcome of a save maps to one code, and for each the test checks whether a target exists
// and what it holds.
TEST_F(FsntfsModule, SavesAnswerOneCodeForEachOutcome) {
    scanDrive();
    ASSERT_NE(entry("root.bin"), nullptr);
    const NtfsScanEntry root = *entry("root.bin");
    const std::vector<uint8_t> rootBytes = test::readFile((*corpus_)->saved.at(0).content);

    // A volume cut short one sector after the first megabyte of a deleted file's data: the copy reads
    // that megabyte, then fails on the next.
    test::TempDir places;
    const std::string cut = places.file("cut.img");
    // A 16 MiB volume with a 3 MiB patterned file that is put and then deleted, so the scan finds
    // it as a deleted file.
    ASSERT_TRUE(test::makeNtfs(cut, 16 << 20));
    const std::string big = places.file("big");
    test::writeFile(big, test::patternBytes(3 << 20, 41));
    ASSERT_EQ(test::ntfsTool(cut, {"put", "/big.bin", big, "delete", "/big.bin"}), 0);
    const std::string zeros = places.file("zeros.img");
    test::writeFile(zeros, std::vector<uint8_t>(1 << 20, 0));
    setenv("KELVANE_DRIVES", ("E=" + (*corpus_)->image + ";T=" + cut + ";Z=" + zeros).c_str(), 1);
    Recorder::reset();
    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('T', &Recorder::ntfs), 0);
    ASSERT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), 0);
    ASSERT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    ASSERT_NE(entry("big.bin"), nullptr);
    const NtfsScanEntry bigEntry = *entry("big.bin");
    // The byte offset of big.bin's data plus 1 MiB plus one sector. For example, a first data
    // sector of 1000 gives 512000 + 1048576 + 512 = 1561088.
    const uint64_t cutAt = bigEntry.firstDataSector * 512 + (1 << 20) + 512;
    const std::vector<uint8_t> boot = test::readImage(cut, 0, 512);
    uint64_t mftCluster = 0;
    // Bytes 0x30 to 0x37 of an NTFS boot sector hold the MFT's first cluster, little-endian. The
    // loop starts at the most significant byte and shifts each one in.
    for (int i = 7; i >= 0; --i) mftCluster = mftCluster << 8 | boot[0x30 + i];
    ASSERT_LT(mftCluster * 4096 + (256 << 10), cutAt) << "the MFT must lie before the cut";
    // The image is cut only after the scan, so the scan saw a whole volume, while the save meets
    // the missing end.
    ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(cutAt)), 0);
    const std::vector<uint8_t> bigBytes = test::readFile(big);

    // A full place and a read-only one: small tmpfs mounts where they can be made; elsewhere a file-size
    // limit, and a folder without write permission (which does not hold for root).
    const SmallTmpfs full(places.file("full"), 0);
    const SmallTmpfs readOnly(places.file("ro"), MS_RDONLY);
    // Without a read-only mount, the folder is made unwritable instead. Root ignores permission
    // bits, so for root this fallback does not hold, and the case is skipped below.
    if (!readOnly.mounted()) ::chmod(places.file("ro").c_str(), 0555);
    const bool readOnlyHolds = readOnly.mounted() || ::geteuid() != 0;

    // What the target must hold afterwards: no file, the whole source, or a prefix of it.
    enum class Left { Nothing, Whole, Start };
    struct Case {
        const char* what;
        char drive;
        const NtfsScanEntry* file;
        uint64_t size;
        std::string target;
        int result;
        Left left;
        const std::vector<uint8_t>* bytes;  // what the target holds, whole or its start
        uint64_t leftBytes = 0;             // for Left::Start: exactly this many, or 0 for some
        bool limitFileSize = false;
    };
    // For a full place, tmpfs fills at no fixed byte, so leftBytes is 0 ("some"). The file-size
    // fallback stops at exactly 65536, and only that case sets limitFileSize. F is not in the
    // drive table, Z holds only zeros, and the copy of big.bin fails on the read just past its
    // first megabyte.
    const Case cases[] = {
        {"written whole", 'E', &root, root.size, places.file("root.bin"), 0, Left::Whole, &rootBytes},
        {"size 0", 'E', &root, 0, places.file("empty.bin"), 0, Left::Nothing, nullptr},
        {"a full place", 'E', &root, root.size, places.file(full.mounted() ? "full/root.bin" : "limited.bin"),
         kWriteError, Left::Start, &rootBytes, full.mounted() ? 0u : 65536u, !full.mounted()},
        {"a read-only place", 'E', &root, root.size, places.file("ro/root.bin"), kTargetNotOpened, Left::Nothing,
         nullptr},
        {"a folder that is not there", 'E', &root, root.size, places.file("none/root.bin"), kTargetNotOpened,
         Left::Nothing, nullptr},
        {"the source drive is not there", 'F', &root, root.size, places.file("f.bin"), kDeviceGone, Left::Nothing,
         nullptr},
        {"the source holds no NTFS volume", 'Z', &root, root.size, places.file("z.bin"), kTargetNotOpened,
         Left::Nothing, nullptr},
        {"a read fails part-way", 'T', &bigEntry, bigEntry.size, places.file("big.bin"), kReadError, Left::Start,
         &bigBytes, 1 << 20},
    };
    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    const auto recoverUnicode = bind<plugin::RecoverUnicodeForPreview>("RecoverUnicodeForPreview");
    for (const Case& c : cases) {
        // The read-only case is skipped where neither a read-only mount nor permission bits can
        // hold.
        if (c.target == places.file("ro/root.bin") && !readOnlyHolds) continue;
        // Each case runs twice, through the UTF-8 export and the UTF-16 one, with the same
        // expected code and contents.
        for (const bool unicode : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (unicode ? " (UTF-16 path)" : ""));
            ::unlink(c.target.c_str());
            int result = -1;
            {
                // The limit lives only for the call, so the stat and the reads below are not cut
                // by it.
                std::optional<test::TargetFillsUp> limit;
                if (c.limitFileSize) limit.emplace(65536);
                const std::u16string target16 = platform::utf8ToUtf16(c.target);
                result = unicode ? recoverUnicode(c.file->mftReference, target16.c_str(), 0, c.drive, "", c.size)
                                 : recover(c.file->mftReference, c.target.c_str(), 0, c.drive, "", c.size);
            }
            EXPECT_EQ(result, c.result);
            struct stat st {};
            // ASSERT rather than EXPECT: the checks below read the target, and they need it to
            // exist exactly when a Left other than Nothing is expected.
            ASSERT_EQ(::stat(c.target.c_str(), &st) == 0, c.left != Left::Nothing);
            if (c.left == Left::Nothing) continue;
            const std::vector<uint8_t> held = test::readFile(c.target);
            if (c.left == Left::Whole) {
                EXPECT_TRUE(held == *c.bytes);
                continue;
            }
            // What was written before the failure stays, and is the file's start.
            if (c.leftBytes != 0) {
                EXPECT_EQ(held.size(), c.leftBytes);
            }
            // A partial target is non-empty, shorter than the source, and equal to the source's
            // start.
            EXPECT_GT(held.size(), 0u);
            EXPECT_LT(held.size(), c.bytes->size());
            EXPECT_TRUE(std::equal(held.begin(), held.end(), c.bytes->begin()));
        }
    }
}

// InitialisePlugInI attaches an image by path rather than by drive letter, and it reports through
// the plain ScanReport callback.
TEST_F(FsntfsModule, TwoImagesInOneProcess) {
    test::TempDir other;
    const std::string second = other.file("second.img");
    ASSERT_TRUE(test::makeNtfs(second, 16 << 20, 4096, 4096));
    const std::string content = other.file("content");
    test::writeFile(content, test::patternBytes(12345, 77));
    ASSERT_EQ(test::ntfsTool(second, {"put", "/only.bin", content, "delete", "/only.bin"}), 0);

    const auto initImage = bind<plugin::InitialisePlugInI>("InitialisePlugInI");
    const auto scan = bind<plugin::ScanDrive>("ScanDrive");
    ASSERT_EQ(initImage((*corpus_)->image.c_str(), &Recorder::fat), 0);
    ASSERT_EQ(scan(), 0);
    const std::vector<FindFileStruct> first = Recorder::imageFiles;
    ASSERT_EQ(initImage(second.c_str(), &Recorder::fat), 0);
    // The second attach overwrites BytesPerSec with the second image's 4096-byte sector size.
    EXPECT_EQ(platform::regReadDword(platform::Hive::CurrentUser, "Software\\Kelvane", "BytesPerSec"), 4096u);
    ASSERT_EQ(scan(), 0);
    ASSERT_EQ(Recorder::imageFiles.size(), 1u);
    const FindFileStruct only = Recorder::imageFiles[0];
    // An image's entry carries the image's file name and a backslash as its folder, and the full
    // path of the image.
    EXPECT_EQ(only.csFilePath, "second.img\\");
    EXPECT_EQ(only.csImagePath, second);
    // 12345 bytes in 4096-byte sectors round up to 4 sectors (3 full ones hold only 12288).
    EXPECT_EQ(only.ulTotSecOfFile, 4u);
    EXPECT_GT(first.size(), 5u);

    // Each save reads the image it is given, whichever was attached last.
    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    const std::string a = other.file("a"), b = other.file("b");
    // The second image was attached last, yet each save reads the image named by its own path
    // argument; the drive letter is 0.
    ASSERT_EQ(recover(only.ulStartClustNo, a.c_str(), 0, 0, second.c_str(), only.ulFileSize), 0);
    for (const FindFileStruct& f : first) {
        if (f.csFileName == "root.bin") {
            ASSERT_EQ(recover(f.ulStartClustNo, b.c_str(), 0, 0, (*corpus_)->image.c_str(), f.ulFileSize), 0);
        }
    }
    EXPECT_EQ(test::readFile(a), test::readFile(content));
    EXPECT_EQ(test::readFile(b), test::readFile((*corpus_)->saved.at(0).content));
}

// A scan paused before it starts sends no step for 300 ms. The cancel event then ends it with
// kCancelled, and it still sends its finished report.
TEST_F(FsntfsModule, PauseHoldsTheScanAndCancelEndsItWithItsResults) {
    // The engine makes the cancel event before it starts a scan.
    const auto cancel = platform::Event::create(kCancelEventName, true, false);
    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('E', &Recorder::ntfs), 0);
    const auto pause = bind<plugin::PauseQuickScan>("PauseQuickScan");
    EXPECT_EQ(pause(kPause), 0);
    int result = -1;
    std::thread scan([&] { result = bind<plugin::ScanDrive>("ScanDrive")(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Recorder::finished.load());
    EXPECT_EQ(Recorder::steps.load(), 0u);
    // The pause is never lifted, so only the cancel event lets the scan thread end and join
    // return.
    cancel->set();
    scan.join();
    EXPECT_EQ(result, kCancelled);
    EXPECT_TRUE(Recorder::finished.load());
    EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);

    // The next attach runs again, whatever state the last scan was left in.
    cancel->reset();
    Recorder::reset();
    EXPECT_EQ(scanDrive(), 0);
    EXPECT_NE(entry("root.bin"), nullptr);
}


// Each case attaches E afresh, copies a run of sectors by start and size, and detaches.
TEST_F(FsntfsModule, RecoverFromKnownClusterCopiesARunOfTheVolume) {
    const auto init = bind<plugin::InitialisePlugInD>("InitialisePlugInD");
    const auto recover = bind<plugin::RecoverFromKnownCluster>("RecoverFromKnownCluster");
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    const std::string& image = (*corpus_)->image;
    // A 64 MiB volume in 512-byte sectors, minus one: 131072 - 1 = 131071.
    const uint64_t volumeSectors = (64ull << 20) / 512 - 1;
    struct Case {
        const char* what;
        uint64_t startSector;
        uint64_t size;
        int result;
        bool created;
    };
    const Case cases[] = {
        // 5000 sectors in pieces of 2048, 2048 and 904, the last cut 200 bytes short of its end.
        {"a run of 5000 sectors", 1000, 2559800, 0, true},
        {"one piece of 8 sectors", 1000, 4096, 0, true},
        {"the volume's last sector", volumeSectors - 1, 512, 0, true},
        {"size 0", 1000, 0, kTargetNotOpened, false},
        {"a run past the volume's end", volumeSectors - 1, 513, kInvalidParameter, false},
        {"a start past the volume", volumeSectors + 10, 512, kInvalidParameter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir_->file("run.out");
        ::unlink(target.c_str());
        ASSERT_EQ(init('E', nullptr), 0);
        // The run is given by its first sector and its size in bytes. The two sizes that do not
        // fit answer kInvalidParameter, and size 0 answers kTargetNotOpened; none of the three
        // creates a target.
        EXPECT_EQ(recover(target.c_str(), 0, 0, 0, c.startSector, 0, c.size), c.result);
        EXPECT_EQ(deinit(), 0);
        struct stat st {};
        EXPECT_EQ(::stat(target.c_str(), &st) == 0, c.created);
        // On success the target is exactly the image's bytes from startSector * 512 for size
        // bytes.
        if (c.result == 0) {
            EXPECT_EQ(test::readFile(target), test::readImage(image, c.startSector * 512, c.size));
        }
    }
    // Not attached to a volume: nothing to copy from.
    EXPECT_EQ(recover(dir_->file("none.out").c_str(), 0, 0, 0, 1000, 0, 4096), kTargetNotOpened);

    // A target that fills up answers 6 and keeps what was written.
    ASSERT_EQ(init('E', nullptr), 0);
    {
        // A 1 MiB file-size limit against a run of about 2.4 MiB: the copy answers kWriteError.
        test::TargetFillsUp full(1u << 20);
        EXPECT_EQ(recover(dir_->file("full.out").c_str(), 0, 0, 0, 1000, 0, 2559800), kWriteError);
    }
    EXPECT_EQ(deinit(), 0);
    // Compared after the limit's scope has closed. The target keeps exactly the first 1 MiB of the
    // run.
    EXPECT_EQ(test::readFile(dir_->file("full.out")), test::readImage(image, 1000 * 512, 1u << 20));

    // The source goes away after it was attached: the read's 1006, and the target keeps what was
    // written before (here nothing).
    test::TempDir gone;
    const std::string goneImage = gone.file("gone.img");
    ASSERT_TRUE(test::makeNtfs(goneImage, 8 << 20));
    setenv("KELVANE_DRIVES", ("G=" + goneImage).c_str(), 1);
    ASSERT_EQ(init('G', nullptr), 0);
    // The image is renamed away after the attach, so the copy's first read fails with
    // kDeviceRemoved.
    std::filesystem::rename(goneImage, gone.file("elsewhere.img"));
    const std::string goneTarget = dir_->file("gone.out");
    EXPECT_EQ(recover(goneTarget.c_str(), 0, 0, 0, 1000, 0, 4096), kDeviceRemoved);
    EXPECT_EQ(deinit(), 0);
    struct stat st {};
    // The target was created before the read failed, so it exists with a size of 0.
    ASSERT_EQ(::stat(goneTarget.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

// What the quick scan reported.
struct QuickRecorder {
    // kinds is guarded by the mutex. The counters are atomics, because the pause test reads them
    // while the scan thread reports.
    static inline std::mutex lock;
    static inline std::vector<std::string> kinds;  // every report but the steps and counts
    static inline std::vector<NtfsQuickEntry> entries;
    static inline std::atomic<uint64_t> steps{0};
    static inline std::atomic<uint64_t> lastStep{0};
    static inline std::atomic<uint64_t> range{0};
    // When set, the callback pauses the scan itself on its thread, at the report of the first file
    // found, so the hold lands at a known point.
    static inline plugin::PauseQuickScan pauseAtFirstFile = nullptr;
    static void reset() {
        std::lock_guard guard(lock);
        kinds.clear();
        entries.clear();
        steps = 0;
        lastStep = 0;
        range = 0;
        pauseAtFirstFile = nullptr;
    }
    static void callback(const QuickScanReport& r) {
        // Step and count reports return before the lock. A step keeps its value, so the last step
        // can be compared with the range.
        if (r.kind == report::kSetStep) {
            ++steps;
            lastStep = r.value;
            return;
        }
        if (r.kind == report::kFileCount) {
            if (r.value == 1 && pauseAtFirstFile) pauseAtFirstFile(kPause);
            return;
        }
        std::lock_guard guard(lock);
        kinds.push_back(r.kind);
        if (r.kind == report::kSetRange) range = r.value;
        if (r.kind == report::kFinishedQuickNtfs && r.ntfsEntries) entries = *r.ntfsEntries;
    }
};

// Counts this process's open descriptors from /proc/self/fd. The iterator's own descriptor is
// counted in each call alike, so two counts stay comparable.
size_t openDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(FsntfsModule, QuickScanReportsItsFilesAndClosesTheDrive) {
    QuickRecorder::reset();
    const auto quickScan = bind<plugin::QuickScan>("QuickScan");
    const size_t descriptors = openDescriptors();
    // An unknown drive is refused before any report, unlike the drive scan's attach, which sends
    // its start report first.
    EXPECT_EQ(quickScan('F', &QuickRecorder::callback), kDeviceGone);
    EXPECT_TRUE(QuickRecorder::kinds.empty());
    ASSERT_EQ(quickScan('Q', &QuickRecorder::callback), 0);
    // An unchanged descriptor count after the scan shows the drive was closed.
    EXPECT_EQ(openDescriptors(), descriptors);
    ASSERT_EQ(QuickRecorder::kinds.size(), 2u);
    EXPECT_EQ(QuickRecorder::kinds[0], report::kSetRange);
    EXPECT_EQ(QuickRecorder::kinds[1], report::kFinishedQuickNtfs);
    EXPECT_EQ(QuickRecorder::range.load(), (64u << 20) / 4096 - 1);  // the last sector holds the boot copy
    // The last step reaches the range reported at the start.
    EXPECT_EQ(QuickRecorder::lastStep.load(), QuickRecorder::range.load());
    std::map<std::string, NtfsQuickEntry> byName;
    for (const NtfsQuickEntry& e : QuickRecorder::entries) byName[e.name] = e;
    for (const test::ExpectedFile& e : (*quick_)->saved) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(byName.count(e.name), 1u);
        EXPECT_EQ(byName[e.name].folderPath, "Q\\" + e.folder + "\\");
        EXPECT_EQ(byName[e.name].size, e.size);
    }
    // A plain file is saved by its sectors (no record sector). The fragmented one names its
    // record, since its data does not lie in one run.
    EXPECT_EQ(byName["plain.bin"].recordSector, 0u);
    EXPECT_NE(byName[(*quick_)->fragmentedName].recordSector, 0u);

    // Each saved through RecoverFromKnownCluster as the engine calls it: by its sectors, or by its record.
    const auto init = bind<plugin::InitialisePlugInD>("InitialisePlugInD");
    const auto recover = bind<plugin::RecoverFromKnownCluster>("RecoverFromKnownCluster");
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    for (const test::ExpectedFile& e : (*quick_)->saved) {
        if (e.leadingZeros != 0) continue;  // kvbench's test compares the hole
        SCOPED_TRACE(e.name);
        const NtfsQuickEntry& q = byName[e.name];
        const std::string target = dir_->file("quick.out");
        // Attach before each save and detach after it, as the engine does. kStartIsFileRecord
        // tells the export that the start is a record's sector.
        ASSERT_EQ(init('Q', nullptr), 0);
        EXPECT_EQ(recover(target.c_str(), q.recordSector != 0 ? kStartIsFileRecord : 0, 0, 0,
                          q.recordSector != 0 ? q.recordSector : q.firstSector, 0, q.size), 0);
        EXPECT_EQ(deinit(), 0);
        EXPECT_EQ(test::readFile(target), test::readFile(e.content));
    }
    // Compressed data is not copied as it lies.
    const NtfsQuickEntry& packed = byName[(*quick_)->compressedName];
    EXPECT_EQ(packed.folderPath, "Q\\" + (*quick_)->compressedFolder + "\\");
    ASSERT_EQ(init('Q', nullptr), 0);
    // Compressed data saved by its record is refused with kNotDone.
    EXPECT_EQ(recover(dir_->file("packed.out").c_str(), kStartIsFileRecord, 0, 0, packed.recordSector, 0, packed.size),
              kNotDone);
    EXPECT_EQ(deinit(), 0);
}

// A file whose two records nothing tells apart (the MFT standing in two places, the copies of the victim's
// record naming different clusters, their clocks alike), as the engine scans and saves it: each scan lists it
// once and answers 1392, and its save, as the engine asks for it, is refused before a target exists, in the
// deleted-file scan and the quick scan alike; the other deleted files save.
TEST_F(FsntfsModule, AFileWhoseTwoRecordsDisagreeIsListedOnceAndNotSaved) {
    test::TempDir places;
    const std::optional<test::SecondPlaceVolume> v = test::makeSecondPlaceVolume(places.file("tie.img"));
    ASSERT_TRUE(v) << "mkntfs or the fixture tool failed, or no free stretch for the MFT's copy";
    ASSERT_TRUE(v->pointVictimAtLoose());
    // Both copies of the victim's record get the same LSN of 100, so their clocks cannot choose
    // between them.
    v->setLsn(v->mapOffset(v->victim.record), 100);
    v->setLsn(v->secondOffset(v->victim.record), 100);
    setenv("KELVANE_DRIVES", ("E=" + (*corpus_)->image + ";T=" + v->image).c_str(), 1);
    const std::vector<uint8_t> f4 = test::patternBytes(5000, 104);
    const std::string refused = places.file("f2.out"), saved = places.file("f4.out");
    struct stat st {};

    ASSERT_EQ(bind<plugin::InitialisePlugInDU>("InitialisePlugInDU")('T', &Recorder::ntfs), 0);
    // The scan completes and hands over its entries, but answers kRecordsDisagree.
    EXPECT_EQ(bind<plugin::ScanDrive>("ScanDrive")(), kRecordsDisagree);
    EXPECT_EQ(bind<plugin::DeInitializePlugIn>("DeInitializePlugIn")(), 0);
    std::map<std::string, std::vector<NtfsScanEntry>> scanned;
    for (const NtfsScanEntry& e : Recorder::entries) scanned[e.name].push_back(e);
    ASSERT_EQ(scanned["f2"].size(), 1u) << "listed once";
    ASSERT_EQ(scanned["f4"].size(), 1u);
    const auto recover = bind<plugin::RecoverForPreview>("RecoverForPreview");
    // The engine's own save of f2 is refused before a target is made.
    EXPECT_EQ(recover(scanned["f2"][0].mftReference, refused.c_str(), 0, 'T', "", scanned["f2"][0].size), kTargetNotOpened);
    EXPECT_NE(::stat(refused.c_str(), &st), 0) << "a target was created";
    // f4 was not touched, and it saves as its 5000-byte pattern.
    ASSERT_EQ(recover(scanned["f4"][0].mftReference, saved.c_str(), 0, 'T', "", scanned["f4"][0].size), 0);
    EXPECT_EQ(test::readFile(saved), f4);

    QuickRecorder::reset();
    EXPECT_EQ(bind<plugin::QuickScan>("QuickScan")('T', &QuickRecorder::callback), kRecordsDisagree);
    std::map<std::string, std::vector<NtfsQuickEntry>> quick;
    for (const NtfsQuickEntry& e : QuickRecorder::entries) quick[e.name].push_back(e);
    ASSERT_EQ(quick["f2"].size(), 1u) << "the quick scan lists it once";
    ASSERT_EQ(quick["f4"].size(), 1u);
    const auto init = bind<plugin::InitialisePlugInD>("InitialisePlugInD");
    const auto fromCluster = bind<plugin::RecoverFromKnownCluster>("RecoverFromKnownCluster");
    const auto deinit = bind<plugin::DeInitializePlugIn>("DeInitializePlugIn");
    // As the engine saves a quick-scan file: by its record where the entry names one, else by its sectors.
    const auto quickSave = [&](const NtfsQuickEntry& q, const std::string& target) {
        EXPECT_EQ(init('T', nullptr), 0);
        // Chooses the record or the sectors as the engine does, and returns the save's code
        // between an attach and a detach.
        const int rc = fromCluster(target.c_str(), q.recordSector != 0 ? kStartIsFileRecord : 0, 0, 0,
                                   q.recordSector != 0 ? q.recordSector : q.firstSector, 0, q.size);
        EXPECT_EQ(deinit(), 0);
        return rc;
    };
    // The quick scan's entry for f2 is refused in the same way, again with no target.
    EXPECT_EQ(quickSave(quick["f2"][0], refused), kTargetNotOpened);
    EXPECT_NE(::stat(refused.c_str(), &st), 0) << "a target was created";
    ASSERT_EQ(quickSave(quick["f4"][0], saved), 0);
    EXPECT_EQ(test::readFile(saved), f4);
}

TEST_F(FsntfsModule, QuickScanPausesStopsAndCancelsWithItsResults) {
    const auto quickScan = bind<plugin::QuickScan>("QuickScan");
    const auto pause = bind<plugin::PauseQuickScan>("PauseQuickScan");
    QuickRecorder::reset();
    // A full, unpaused scan gives the count of entries the later runs are held against.
    ASSERT_EQ(quickScan('Q', &QuickRecorder::callback), 0);
    const size_t whole = QuickRecorder::entries.size();

    // Paused at the first file: nothing moves until it is resumed, and then every file comes once.
    QuickRecorder::reset();
    // The scan pauses itself through this export at its first file count report.
    QuickRecorder::pauseAtFirstFile = pause;
    int result = -1;
    std::thread scan([&] { result = quickScan('Q', &QuickRecorder::callback); });
    // The chunk that held the first file is finished (its step), then the scan holds before the next. The
    // wait is for that step, however late it comes (the bound only ends a scan that never holds).
    const auto waitUntilHeld = [] {
        // Polls every 10 ms for at most 12000 tries, about two minutes, until the first step
        // arrives.
        for (int i = 0; i < 12000 && QuickRecorder::steps.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    waitUntilHeld();
    const uint64_t held = QuickRecorder::steps.load();
    // Exactly one step: the chunk that held the first file finished, and the scan held before the
    // next one.
    EXPECT_EQ(held, 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Held for 300 ms with no new step, and only the range report in kinds.
    EXPECT_EQ(QuickRecorder::steps.load(), held);
    EXPECT_EQ(QuickRecorder::kinds.size(), 1u);  // the range only
    // Cleared before resuming, so the callback cannot pause the scan again.
    QuickRecorder::pauseAtFirstFile = nullptr;
    pause(kRun);
    scan.join();
    EXPECT_EQ(result, 0);
    // The key joins folder, name, first sector and record sector. A set as large as the full count
    // means no entry came twice across the pause.
    std::set<std::string> records;
    for (const NtfsQuickEntry& e : QuickRecorder::entries)
        records.insert(e.folderPath + e.name + "/" + std::to_string(e.firstSector) + "/" + std::to_string(e.recordSector));
    EXPECT_EQ(QuickRecorder::entries.size(), whole);
    EXPECT_EQ(records.size(), whole);

    // A stop while paused ends it with what it found; so does the engine's cancel event (102).
    QuickRecorder::reset();
    QuickRecorder::pauseAtFirstFile = pause;
    std::thread stopped([&] { result = quickScan('Q', &QuickRecorder::callback); });
    waitUntilHeld();  // a stop before the scan started would be cleared by its start
    // A stop while held ends the scan with 0 and its finished report, with at most the full set of
    // entries.
    pause(kStop);
    stopped.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(QuickRecorder::kinds.back(), report::kFinishedQuickNtfs);
    EXPECT_LE(QuickRecorder::entries.size(), whole);

    // The same held scan ended by the engine's cancel event answers kCancelled, and it too sends
    // its finished report.
    const auto cancel = platform::Event::create(kCancelEventName, true, false);
    QuickRecorder::reset();
    QuickRecorder::pauseAtFirstFile = pause;
    std::thread cancelled([&] { result = quickScan('Q', &QuickRecorder::callback); });
    waitUntilHeld();
    cancel->set();
    cancelled.join();
    EXPECT_EQ(result, kCancelled);
    EXPECT_EQ(QuickRecorder::kinds.back(), report::kFinishedQuickNtfs);
    // Reset so that the closing scan is not cancelled at its start.
    cancel->reset();

    // The next scan starts afresh, whatever run state the last one was left in.
    QuickRecorder::reset();
    // After a stop and a cancel, an unpaused scan again finds the full set.
    EXPECT_EQ(quickScan('Q', &QuickRecorder::callback), 0);
    EXPECT_EQ(QuickRecorder::entries.size(), whole);
}

}  // namespace
}  // namespace kv
