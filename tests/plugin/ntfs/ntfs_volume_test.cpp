// The NTFS volume and its deleted-file scan on images made by mkntfs and libntfs-3g: what the scan finds,
// where it places it, and the bytes a copy of its data gives; damaged images end the scan cleanly.
#include "ntfs/ntfs_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "kelvane/codes.h"
#include "ntfs/ntfs_quick.h"
#include "plugin/ntfs/ntfs_image.h"
#include "plugin/ntfs/second_place_volume.h"

namespace kv::ntfs {
namespace {

using test::ExpectedFile;
using test::NtfsCorpus;

// An image read with pread, as the disk source reads it.
class ImageReader {
public:
    explicit ImageReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
    ~ImageReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    ByteReader reader() {
        return [this](uint64_t offset, std::span<uint8_t> out) {
            ++reads;
            const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
            return n == static_cast<ssize_t>(out.size()) ? 0 : kErrorCrc;
        };
    }
    int reads = 0;

private:
    int fd_;
};

struct Opened {
    std::unique_ptr<ImageReader> image;
    std::unique_ptr<NtfsVolume> volume;
    int result = 0;
};

Opened open(const std::string& path) {
    Opened o;
    o.image = std::make_unique<ImageReader>(path);
    o.volume = std::make_unique<NtfsVolume>(o.image->reader());
    o.result = o.volume->ReadBoot();
    if (o.result == 0) o.result = o.volume->LoadLayout();
    return o;
}

std::map<std::string, FoundFile> byPath(const ScanOutcome& outcome) {
    std::map<std::string, FoundFile> files;
    for (const FoundFile& f : outcome.files) files[f.folder + "\\" + f.nameUtf8] = f;
    return files;
}

// The saved bytes of a found file compared with what was written, without holding 4 GiB.
void expectSavesAs(NtfsVolume& volume, const FoundFile& found, const ExpectedFile& expected) {
    FileRecord rec;
    ASSERT_TRUE(isSameDeletedFile(volume, makeReference(found.record, found.sequence), found.size, rec));
    const std::vector<uint8_t> content = test::readFile(expected.content);
    uint64_t at = 0;
    bool same = true;
    const int rc = CopyFileData(volume, rec.data, found.size, [&](std::span<const uint8_t> bytes, uint64_t hole) {
        if (hole != 0) {
            same = same && at + hole <= expected.leadingZeros;
            at += hole;
        }
        for (size_t i = 0; i < bytes.size() && same; ++i, ++at)
            same = at < expected.leadingZeros ? bytes[i] == 0 : bytes[i] == content.at(at - expected.leadingZeros);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(same) << "first difference before byte " << at;
    EXPECT_EQ(at, expected.size);
}

class NtfsCorpusTest : public testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(NtfsCorpusTest, ScanFindsEveryDeletedFileInItsFolderAndCopiesItsBytes) {
    const auto [sectorBytes, clusterBytes] = GetParam();
    test::TempDir dir;
    const auto corpus = test::makeNtfsCorpus(dir, "c", sectorBytes, clusterBytes);
    ASSERT_TRUE(corpus) << "mkntfs or the fixture tool failed";
    Opened o = open(corpus->image);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.volume->Boot().bytesPerSector, sectorBytes);
    EXPECT_EQ(o.volume->Boot().clusterBytes, clusterBytes);

    const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", {});
    EXPECT_EQ(outcome.result, 0);
    const auto files = byPath(outcome);
    for (const ExpectedFile& e : corpus->saved) {
        SCOPED_TRACE(e.name);
        const std::string path = (e.folder.empty() ? "E" : "E\\" + e.folder) + "\\" + e.name;
        const auto it = files.find(path);
        if (it == files.end()) {
            for (const auto& [p, f] : files) ADD_FAILURE() << "found " << p << " record " << f.record;
        }
        ASSERT_NE(it, files.end()) << path;
        EXPECT_EQ(it->second.size, e.size);
        expectSavesAs(*o.volume, it->second, e);
    }
    // NTFS compresses only on clusters of 4 KiB and less.
    const auto packed = files.find("E\\Comp\\" + corpus->compressedName);
    ASSERT_NE(packed, files.end());
    EXPECT_EQ(packed->second.compressed, clusterBytes <= 4096);
    // Folders are no files, and files in use are not listed.
    EXPECT_EQ(files.count("E\\Gone"), 0u);
    EXPECT_EQ(files.count("E\\Late\\a2"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Geometries, NtfsCorpusTest,
                         testing::Values(std::pair{512u, 4096u}, std::pair{4096u, 4096u},
                                         std::pair{4096u, 2u << 20}));

class NtfsDamageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        corpus_ = new std::optional<NtfsCorpus>(test::makeNtfsCorpus(*dir_, "d"));
    }
    static void TearDownTestSuite() {
        delete corpus_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_TRUE(*corpus_);
        image_ = dir_->file("patched.img");
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", (*corpus_)->image, image_}), 0);
        Opened o = open(image_);
        ASSERT_EQ(o.result, 0);
        boot_ = o.volume->Boot();
        baseline_ = scanDeletedFiles(*o.volume, "E", {});
    }
    uint64_t recordOffset(uint64_t record) const { return boot_.mftLcn * boot_.clusterBytes + record * boot_.recordBytes; }
    const FoundFile& found(const std::string& name) const {
        for (const FoundFile& f : baseline_.files)
            if (f.nameUtf8 == name) return f;
        throw std::runtime_error("not found: " + name);
    }
    // The digest the scan listed for a file it found.
    const RecordDigest* listed(const FoundFile& f) const {
        const RecordDigest* digest = baseline_.listed.find(makeReference(f.record, f.sequence));
        if (digest == nullptr) throw std::runtime_error("not listed: " + f.nameUtf8);
        return digest;
    }

    static test::TempDir* dir_;
    static std::optional<NtfsCorpus>* corpus_;
    std::string image_;
    BootSector boot_;
    ScanOutcome baseline_;
};
test::TempDir* NtfsDamageTest::dir_ = nullptr;
std::optional<NtfsCorpus>* NtfsDamageTest::corpus_ = nullptr;

// The map a scan proved is taken by a later open of the same volume (whose saves then read no more than the
// file's record and data), and by nothing else: another medium name, or a record 0 that reads otherwise.
TEST_F(NtfsDamageTest, AProvenMapIsTakenOnlyByTheSameVolume) {
    Opened scanned = open(image_);
    ASSERT_EQ(scanned.volume->ProvenMap("drive K"), nullptr) << "no map is proven before the proof";
    ASSERT_EQ(scanned.volume->ProveMftMap(), 0);
    const auto proven = scanned.volume->ProvenMap("drive K");
    ASSERT_NE(proven, nullptr);

    Opened again = open(image_);
    ASSERT_TRUE(again.volume->AdoptProvenMap(*proven, "drive K"));
    const int readsBefore = again.image->reads;
    ASSERT_EQ(again.volume->ProveMftMap(), 0);
    EXPECT_EQ(again.image->reads, readsBefore) << "the map was proven again";
    const FoundFile& file = found("root.bin");
    FileRecord rec;
    EXPECT_TRUE(isSameDeletedFile(*again.volume, makeReference(file.record, file.sequence), file.size, rec));

    EXPECT_FALSE(open(image_).volume->AdoptProvenMap(*proven, "drive L"));
    // Record 0 changed in a byte no fix-up covers (its log sequence number): another volume now.
    test::patchImage(image_, recordOffset(kMftRecord) + 8, {0x5A});
    Opened changed = open(image_);
    ASSERT_EQ(changed.result, 0);
    EXPECT_FALSE(changed.volume->AdoptProvenMap(*proven, "drive K"));
}

// An MFT grown in hundreds of runs, its run list going on in extension records: a later open that takes the
// map a scan proved reads record 0 (with the boot sector, what names the volume) and nothing else of the MFT,
// and a save then reads the file's own record; an open without it reads the extension records again.
TEST(NtfsProvenMap, TakingItReadsNoneOfTheMftsOwnRunList) {
    test::TempDir dir;
    const std::string image = dir.file("runs.img");
    ASSERT_TRUE(test::makeNtfs(image, 64u << 20));
    ASSERT_EQ(test::ntfsTool(image, {"mkdir", "/S", "many", "/S", "4000", "fill", "/filler", "thin", "/S", "4000"}), 0);
    ASSERT_EQ(test::ntfsTool(image, {"mkdir", "/M", "series", "/M", "6000", "0", "0", "mkdir", "/E", "series", "/E",
                                     "6", "3000", "100", "sieve", "/E", "6", "2", "0"}),
              0);
    Opened scanned = open(image);
    ASSERT_EQ(scanned.result, 0);
    const ScanOutcome outcome = scanDeletedFiles(*scanned.volume, "E", {});
    ASSERT_EQ(outcome.result, 0);
    ASSERT_EQ(outcome.files.size(), 3u);
    ASSERT_GT(scanned.volume->MftRuns().size(), 100u) << "the MFT did not grow in pieces";
    const auto proven = scanned.volume->ProvenMap("drive K");
    ASSERT_NE(proven, nullptr);

    const auto readsOfLayout = [&](const ProvenMftMap* kept) {
        ImageReader reader(image);
        NtfsVolume volume(reader.reader());
        EXPECT_EQ(volume.ReadBoot(), 0);
        const int before = reader.reads;
        EXPECT_EQ(volume.LoadLayout(kept, "drive K"), 0);
        EXPECT_EQ(volume.MapProven(), kept != nullptr);
        const int layout = reader.reads - before;
        for (const FoundFile& f : outcome.files) {
            const int beforeFile = reader.reads;
            FileRecord rec;
            EXPECT_TRUE(isSameDeletedFile(volume, makeReference(f.record, f.sequence), f.size, rec)) << f.nameUtf8;
            if (kept != nullptr) {
                EXPECT_EQ(reader.reads - beforeFile, 1) << f.nameUtf8;
            }
        }
        return layout;
    };
    EXPECT_EQ(readsOfLayout(proven.get()), 1);
    EXPECT_GT(readsOfLayout(nullptr), 2) << "the run list lies in record 0 alone";
}

// A folder of thousands of entries whose index blocks lie in holes: libntfs-3g moves its name out of the
// grown base record into an extension record its attribute list names. The deleted files in it are placed
// in the folder by that name; an extension record that names another base gives no name, and the files
// are placed in the folder by its record number.
TEST(NtfsLargeFolder, ANameInAnExtensionRecordNamesTheFolder) {
    test::TempDir dir;
    const std::string image = dir.file("large.img");
    ASSERT_TRUE(test::makeNtfs(image, 48u << 20));
    // The records made and freed first, so that the MFT does not grow into the holes.
    ASSERT_EQ(test::ntfsTool(image, {"mkdir", "/P", "series", "/P", "6000", "0", "1", "sieve", "/P", "6000", "2", "0",
                                     "sieve", "/P", "6000", "2", "1", "mkdir", "/S", "many", "/S", "1000", "fill",
                                     "/filler", "thin", "/S", "1000", "mkdir", "/D", "series", "/D", "6000", "10", "1",
                                     "sieve", "/D", "6000", "1000", "7"}),
              0);
    const auto folder = test::findRecord(image, u"D");
    ASSERT_TRUE(folder);
    // The record that holds the folder's name, and where it lies.
    std::optional<uint64_t> nameAt, nameOffset;
    {
        Opened o = open(image);
        ASSERT_EQ(o.result, 0);
        for (uint64_t r = kFirstUserRecord; r < o.volume->MftRecordCount() && !nameAt; ++r) {
            std::vector<uint8_t> bytes;
            RecordHeader h;
            RecordState state = RecordState::NotRecord;
            if (o.volume->FindMftRecord(r, bytes, h, state) != 0 || state != RecordState::Good) continue;
            std::vector<Attribute> attrs;
            walkAttributes(bytes, h, attrs);
            for (const Attribute& a : attrs)
                if (a.type == kAttrFileName)
                    if (const auto n = parseFileName(a.value); n && n->name == u"D") nameAt = r;
        }
        ASSERT_TRUE(nameAt);
        ASSERT_NE(*nameAt, *folder) << "the folder's name stayed in its base record";
        nameOffset = o.volume->MapPlaceOf(*nameAt);
        ASSERT_TRUE(nameOffset);
    }
    const auto foldersOfDeleted = [&] {
        Opened o = open(image);
        EXPECT_EQ(o.result, 0);
        const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", {});
        EXPECT_EQ(outcome.result, 0);
        std::map<std::string, std::string> folders;
        for (const FoundFile& f : outcome.files)
            if (f.nameUtf8.size() > 1 && f.nameUtf8[0] == 'f') folders[f.nameUtf8] = f.folder;
        return folders;
    };
    const std::vector<std::string> deleted{"f7", "f1007", "f2007", "f3007", "f4007", "f5007"};
    std::map<std::string, std::string> found = foldersOfDeleted();
    ASSERT_EQ(found.size(), deleted.size());
    for (const std::string& name : deleted) EXPECT_EQ(found[name], "E\\D") << name;

    // The extension record's base reference (before its first sector's fix-up) now names the root.
    std::vector<uint8_t> root(8, 0);
    root[0] = static_cast<uint8_t>(kRootRecord);
    test::patchImage(image, *nameOffset + 0x20, root);
    char byNumber[32];
    std::snprintf(byNumber, sizeof byNumber, "E\\Folder%llx", static_cast<unsigned long long>(*folder));
    found = foldersOfDeleted();
    ASSERT_EQ(found.size(), deleted.size());
    for (const std::string& name : deleted) EXPECT_EQ(found[name], byNumber) << name;
}

// A deleted file's record rewritten in place after the scan listed it: its run names another deleted file's
// clusters, its sequence number, flags and sizes kept. Checked against the scan's listing it is refused as
// changed since the scan (its number, sequence and size alone would let it give the other file's bytes);
// every other file the scan listed is still taken.
TEST_F(NtfsDamageTest, ARecordRewrittenSinceTheScanIsRefusedAsChanged) {
    const FoundFile& victim = found("root.bin");
    const FoundFile& other = found("a.jpg");
    ASSERT_FALSE(victim.resident || other.resident);
    ASSERT_NE(victim.firstLcn, other.firstLcn);
    const uint64_t clusters = (victim.size + boot_.clusterBytes - 1) / boot_.clusterBytes;
    ASSERT_TRUE(test::pointDataAt(image_, u"root.bin", other.firstLcn, clusters));
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.volume->ProveMftMap(), 0);
    FileRecord rec;
    const uint64_t reference = makeReference(victim.record, victim.sequence);
    EXPECT_EQ(checkDeletedFile(*o.volume, reference, victim.size, nullptr, rec), SameFile::Same)
        << "the record's number, sequence number and size no longer tell the change";
    const SameFile changed = checkDeletedFile(*o.volume, reference, victim.size, listed(victim), rec);
    EXPECT_EQ(changed, SameFile::ChangedSinceScan);
    EXPECT_STREQ(sameFileReason(changed), "changed since the scan");
    for (const FoundFile& f : baseline_.files) {
        if (f.record == victim.record) continue;
        EXPECT_EQ(checkDeletedFile(*o.volume, makeReference(f.record, f.sequence), f.size, listed(f), rec),
                  SameFile::Same)
            << f.nameUtf8;
    }
    // A record taken in use again, or another sequence number, is still no longer the file, listed or not.
    EXPECT_EQ(checkDeletedFile(*o.volume, makeReference(other.record, other.sequence + 1), other.size, listed(other),
                               rec),
              SameFile::NotTheFile);
}

// The rule that tells two copies of one record apart, by their headers and their clusters alone, and whether
// their clocks speak at all (where they do and name no copy, they point opposite ways: a tie the clusters may
// not settle).
TEST(NtfsRecordCopies, TheClocksDecideBeforeTheClustersAndMustAgree) {
    struct Case {
        const char* what;
        RecordCopy first, second;
        NewerCopy newer;
        bool speak;  // a clock says something of the pair: where it names no copy, the clocks contradict
    };
    const Case cases[] = {
        {"nothing differs", {100, 4, false}, {100, 4, false}, NewerCopy::Neither, false},
        {"the higher LSN", {100, 4, false}, {200, 4, false}, NewerCopy::Second, true},
        {"the higher LSN, first", {300, 4, false}, {200, 4, false}, NewerCopy::First, true},
        {"an LSN of 0 tells nothing", {0, 4, false}, {200, 4, false}, NewerCopy::Neither, false},
        {"the sequence number ahead", {100, 4, false}, {100, 5, false}, NewerCopy::Second, true},
        {"the sequence number ahead, first", {100, 9, false}, {100, 5, false}, NewerCopy::First, true},
        {"the sequence number round past 65535 (0 skipped)", {100, 65535, false}, {100, 1, false}, NewerCopy::Second, true},
        {"the sequence number round, first", {100, 2, false}, {100, 65534, false}, NewerCopy::First, true},
        {"a sequence number of 0 tells nothing", {100, 0, false}, {100, 5, false}, NewerCopy::Neither, false},
        {"LSN and sequence number agree", {200, 6, false}, {100, 5, false}, NewerCopy::First, true},
        {"LSN and sequence number disagree", {200, 5, false}, {100, 6, false}, NewerCopy::Neither, true},
        {"the sequence number alone where the LSN is 0", {0, 5, false}, {100, 6, false}, NewerCopy::Second, true},
        {"clusters claimed: the other copy", {100, 4, true}, {100, 4, false}, NewerCopy::Second, false},
        {"clusters claimed, second", {100, 4, false}, {100, 4, true}, NewerCopy::First, false},
        {"both claimed", {100, 4, true}, {100, 4, true}, NewerCopy::Neither, false},
        {"a clock outweighs a claim", {200, 4, true}, {100, 4, false}, NewerCopy::First, true},
        {"clocks that disagree are not overruled by a claim", {200, 5, true}, {100, 6, false}, NewerCopy::Neither, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newerCopy(c.first, c.second), c.newer);
        EXPECT_EQ(clocksSpeak(c.first, c.second), c.speak);
        EXPECT_EQ(clocksSpeak(c.second, c.first), c.speak);
        // The same pair the other way round.
        const NewerCopy swapped = c.newer == NewerCopy::First    ? NewerCopy::Second
                                  : c.newer == NewerCopy::Second ? NewerCopy::First
                                                                 : NewerCopy::Neither;
        EXPECT_EQ(newerCopy(c.second, c.first), swapped);
    }
}

// The volume of makeSecondPlaceVolume, its victim f2's record then made to differ between the two places.
class NtfsSecondPlaceTest : public testing::Test {
protected:
    void SetUp() override {
        std::optional<test::SecondPlaceVolume> made = test::makeSecondPlaceVolume(dir_.file("second-place.img"));
        ASSERT_TRUE(made) << "mkntfs or the fixture tool failed, or no free stretch for the MFT's copy";
        v_ = std::move(*made);
    }
    uint64_t mapOffset(uint64_t record) const { return v_.mapOffset(record); }
    uint64_t secondOffset(uint64_t record) const { return v_.secondOffset(record); }
    void setLsn(uint64_t offset, uint64_t lsn) { v_.setLsn(offset, lsn); }
    void setSequence(uint64_t offset, uint16_t sequence) {
        test::patchImage(v_.image, offset + 16, {static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8)});
    }
    void setFlags(uint64_t offset, uint16_t flags) {
        test::patchImage(v_.image, offset + 22, {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)});
    }
    // Where the resident value of the first attribute of `type` of the record at `offset` begins (0: none).
    uint64_t attributeValue(uint64_t offset, uint32_t type) const {
        const std::vector<uint8_t> r = test::readImage(v_.image, offset, v_.boot.recordBytes);
        for (size_t at = le16(r, 20); at + 24 <= r.size();) {
            const uint32_t t = le32(r, at), length = le32(r, at + 4);
            if (t == 0xFFFFFFFF || length < 24 || length > r.size() - at) break;
            if (t == type && r[at + 8] == 0) return offset + at + le16(r, at + 20);
            at += length;
        }
        return 0;
    }
    // The record's $STANDARD_INFORMATION times (created, modified, record changed, read) all set to `time`.
    void setTimes(uint64_t offset, uint64_t time) {
        const uint64_t value = attributeValue(offset, kAttrStandardInformation);
        ASSERT_NE(value, 0u);
        std::vector<uint8_t> b(32);
        for (size_t i = 0; i < 32; ++i) b[i] = static_cast<uint8_t>(time >> (8 * (i % 8)));
        test::patchImage(v_.image, value, b);
    }
    // The letter `at` of the record's $FILE_NAME changed to `letter` (a name of the same length).
    void renameTo(uint64_t offset, char letter, size_t at = 0) {
        const uint64_t value = attributeValue(offset, kAttrFileName);
        ASSERT_NE(value, 0u);
        test::patchImage(v_.image, value + 66 + 2 * at, {static_cast<uint8_t>(letter), 0});
    }
    // The clusters marked in use in the $Bitmap, as where another file took them since.
    void markInUse(uint64_t lcn, uint64_t clusters) {
        Opened o = open(v_.image);
        ASSERT_EQ(o.result, 0);
        std::vector<uint8_t> bytes;
        RecordHeader header;
        RecordState state;
        ASSERT_EQ(o.volume->FindMftRecord(kBitmapRecord, bytes, header, state), 0);
        FileRecord bitmap;
        ASSERT_EQ(o.volume->GatherFile(kBitmapRecord, bytes, header, bitmap), 0);
        ASSERT_FALSE(bitmap.data.resident || bitmap.data.runs.empty());
        const uint64_t start = bitmap.data.runs[0].lcn * v_.boot.clusterBytes;  // a small volume's $Bitmap: one run
        for (uint64_t c = lcn; c < lcn + clusters; ++c) {
            std::vector<uint8_t> byte = test::readImage(v_.image, start + c / 8, 1);
            byte[0] = static_cast<uint8_t>(byte[0] | (1u << (c % 8)));
            test::patchImage(v_.image, start + c / 8, byte);
        }
    }
    // The bytes a save of the listed file gives, read as the plug-in's saves read: through the map the scan
    // proved and its choices, taken by another open of the volume.
    std::vector<uint8_t> savedBytes(const ProvenMftMap& proven, const FoundFile& f, const ListedRecords& listed) {
        Opened o = open(v_.image);
        EXPECT_TRUE(o.volume->AdoptProvenMap(proven, "drive K"));
        FileRecord rec;
        EXPECT_EQ(checkDeletedFile(*o.volume, makeReference(f.record, f.sequence), f.size, listed.find(makeReference(f.record, f.sequence)), rec), SameFile::Same);
        std::vector<uint8_t> out;
        EXPECT_EQ(CopyFileData(*o.volume, rec.data, f.size, [&](std::span<const uint8_t> bytes, uint64_t hole) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            out.resize(out.size() + hole, 0);
            return 0;
        }), 0);
        return out;
    }

    test::TempDir dir_;
    test::SecondPlaceVolume v_;
};

// Which copy of the victim's record is read, by what tells them apart, in the deleted-file scan and the quick
// scan alike. Record 0's place is never given up for the mirror's unless the evidence says so; copies alike
// byte for byte are no conflict; copies alike in everything a save reads are one file, listed once and saved,
// named as the newer copy names it; the clocks decide only when they agree, and clocks that point opposite ways
// are a tie whatever the clusters say; a tie is listed once, marked, and makes the scan say so; a newer copy
// that is no deleted file leaves nothing listed, its stale copy least of all.
TEST_F(NtfsSecondPlaceTest, TheVolumesEvidenceDecidesWhichCopyOfARecordIsRead) {
    const uint64_t atMap = mapOffset(v_.victim.record);
    const uint64_t atSecond = secondOffset(v_.victim.record);
    enum class Read { MapCopy, SecondCopy, Neither, OneFile, Nothing, InUse };
    struct Case {
        const char* what;
        std::function<void()> make;
        Read read;
        bool secondDescribes = false;  // the second place's copy describes the file (read there, named as it)
        const char* name = "f2";
    };
    const auto otherRuns = [&] { ASSERT_TRUE(v_.pointVictimAtLoose()); };
    const auto staleRuns = [&] {
        ASSERT_TRUE(test::pointRecordDataAt(v_.image, atSecond, v_.boot.recordBytes, v_.looseLcn, v_.victimClusters));
    };
    const uint16_t seq = v_.victim.sequence;
    const Case cases[] = {
        {"alike", [] {}, Read::OneFile},
        {"the second copy's LSN higher", [&] { otherRuns(); setLsn(atMap, 100); setLsn(atSecond, 200); }, Read::SecondCopy, true},
        {"record 0's place's LSN higher", [&] { otherRuns(); setLsn(atMap, 200); setLsn(atSecond, 100); }, Read::MapCopy},
        {"the second copy's sequence number ahead",
         [&] { otherRuns(); setLsn(atMap, 100); setLsn(atSecond, 100); setSequence(atSecond, static_cast<uint16_t>(seq + 1)); },
         Read::SecondCopy, true},
        {"the second copy's sequence number round past 65535",
         [&] { otherRuns(); setSequence(atMap, 65535); setSequence(atSecond, 1); }, Read::SecondCopy, true},
        {"LSN and sequence number disagree",
         [&] { otherRuns(); setLsn(atMap, 200); setLsn(atSecond, 100); setSequence(atSecond, static_cast<uint16_t>(seq + 1)); },
         Read::Neither},
        // The clusters would name the second copy (record 0's place's are in use though its copy says deleted,
        // the second's free), but that copy holds another file's bytes: clocks that contradict are not settled.
        {"LSN and sequence number disagree, record 0's place's clusters in use, the second's free with other bytes",
         [&] {
             staleRuns();
             setLsn(atMap, 200);
             setLsn(atSecond, 100);
             setSequence(atSecond, static_cast<uint16_t>(seq + 1));
             markInUse(v_.victim.firstLcn, v_.victimClusters);
         },
         Read::Neither},
        {"record 0's place's copy naming another deleted file's clusters",
         [&] { ASSERT_TRUE(test::pointDataAt(v_.image, u"f2", v_.otherLcn, v_.victimClusters)); },
         Read::SecondCopy, true},
        {"nothing tells", [&] { otherRuns(); setLsn(atMap, 100); setLsn(atSecond, 100); }, Read::Neither},
        // Copies that differ where no save looks.
        {"only the times differ", [&] { setTimes(atMap, 0x01D9000000000000ull); setLsn(atMap, 300); setLsn(atSecond, 100); },
         Read::OneFile},
        {"only the times differ, no clock", [&] { setTimes(atSecond, 0x01D9000000000000ull); }, Read::OneFile},
        {"only the name differs, the second copy newer",
         [&] { renameTo(atSecond, 'g'); setLsn(atMap, 100); setLsn(atSecond, 900); }, Read::OneFile, true, "g2"},
        {"only the name differs, record 0's place's copy newer",
         [&] { renameTo(atSecond, 'g'); setLsn(atMap, 900); setLsn(atSecond, 100); }, Read::OneFile},
        {"only the name differs, no clock", [&] { renameTo(atSecond, 'g'); }, Read::OneFile},
        // The newer copy is no deleted file: its stale copy (naming other bytes) is no file to list.
        {"the newer copy a folder",
         [&] { staleRuns(); setLsn(atMap, 200); setLsn(atSecond, 100); setFlags(atMap, 0x0003); }, Read::Nothing},
        {"the newer copy an extension record",
         [&] {
             staleRuns();
             setLsn(atMap, 200);
             setLsn(atSecond, 100);
             std::vector<uint8_t> base(8, 0);
             base[0] = static_cast<uint8_t>(kRootRecord);
             base[6] = 5;  // the root's sequence number
             test::patchImage(v_.image, atMap + 32, base);
         },
         Read::Nothing},
        // A file in use is no deleted file; the quick scan lists it, as it lists every file, from its newer copy.
        {"the newer copy a file in use", [&] { staleRuns(); setLsn(atMap, 200); setLsn(atSecond, 100); setFlags(atMap, 0x0001); },
         Read::InUse},
    };
    const std::string sound = dir_.file("sound.img");
    ASSERT_EQ(test::runTool({"cp", "--sparse=always", v_.image, sound}), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", sound, v_.image}), 0);
        c.make();
        Opened o = open(v_.image);
        ASSERT_EQ(o.result, 0);
        const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", {});
        EXPECT_GT(o.volume->MftRecordsInConflict(), v_.victim.record) << "the MFT stands in two places";
        const bool alike = std::string(c.what) == "alike";
        const bool tie = c.read == Read::Neither;
        const bool decided = c.read == Read::MapCopy || c.read == Read::SecondCopy || c.read == Read::Nothing ||
                             c.read == Read::InUse;
        EXPECT_EQ(outcome.conflicting, alike ? 0u : 1u);
        EXPECT_EQ(outcome.toldApart, decided ? 1u : 0u);
        EXPECT_EQ(outcome.alike, c.read == Read::OneFile && !alike ? 1u : 0u);
        EXPECT_EQ(outcome.disagreeing, tie ? 1u : 0u);
        EXPECT_EQ(outcome.result, tie ? int{kRecordsDisagree} : 0);
        const size_t files = c.read == Read::Nothing || c.read == Read::InUse ? 0 : 1;
        EXPECT_EQ(outcome.files.size(), v_.deletedFiles - 1 + files);
        std::vector<FoundFile> listed;
        for (const FoundFile& f : outcome.files)
            if (f.record == v_.victim.record) listed.push_back(f);
        ASSERT_EQ(listed.size(), files) << "listed once";
        EXPECT_EQ(o.volume->SecondPlaceTaken(v_.victim.record), c.secondDescribes);
        // The quick scan of the same volume, the map proven: the copies found at either place are one file.
        const QuickOutcome quick = quickScanVolume(*o.volume, std::nullopt, {});
        EXPECT_EQ(quick.result, tie ? int{kRecordsDisagree} : 0);
        EXPECT_EQ(quick.disagreeing, tie ? 1u : 0u);
        std::vector<QuickFile> found;
        for (const QuickFile& f : quick.files)
            if (f.number == v_.victim.record) found.push_back(f);
        ASSERT_EQ(found.size(), c.read == Read::InUse ? 1 : files) << "the quick scan lists it once";
        if (c.read == Read::InUse) {
            EXPECT_EQ(found[0].recordOffset, atMap);
            EXPECT_FALSE(found[0].recordsDisagree);
        }
        if (files == 0) continue;
        EXPECT_EQ(listed[0].nameUtf8, c.name);
        EXPECT_EQ(found[0].nameUtf8, c.name);
        EXPECT_EQ(listed[0].recordsDisagree, tie);
        EXPECT_EQ(found[0].recordsDisagree, tie);
        if (!alike) {
            EXPECT_EQ(found[0].recordOffset, c.secondDescribes ? atSecond : atMap);
        }
        if (tie) continue;
        const auto proven = o.volume->ProvenMap("drive K");
        ASSERT_NE(proven, nullptr);
        EXPECT_EQ(savedBytes(*proven, listed[0], outcome.listed), c.read == Read::MapCopy ? v_.otherBytes : v_.ownBytes);
        // The quick scan's save reads the record it listed, alone.
        QuickFile again;
        bool kept = false;
        ASSERT_EQ(readQuickRecordAt(*o.volume, found[0].recordOffset, again, kept), 0);
        ASSERT_TRUE(kept);
        std::vector<uint8_t> quickBytes;
        EXPECT_EQ(CopyFileData(*o.volume, again.data, again.data.dataSize, [&](std::span<const uint8_t> bytes, uint64_t hole) {
            quickBytes.insert(quickBytes.end(), bytes.begin(), bytes.end());
            quickBytes.resize(quickBytes.size() + hole, 0);
            return 0;
        }), 0);
        EXPECT_EQ(quickBytes, c.read == Read::MapCopy ? v_.otherBytes : v_.ownBytes);
    }
}

// The $MFTMirr's copy of record 0 differs from the MFT's own (here it names the MFT's copy): the quick scan
// meets record 0 at the MFT's place, at the mirror and at the copy, and lists it once, from the MFT's place.
// Record 0 is named "$MFX" in the MFT and the mirror, so that it is listed at all, as a record 0 whose name
// lies in an extension record is (a large MFT's).
TEST_F(NtfsSecondPlaceTest, TheMftsFirstRecordIsListedOnce) {
    renameTo(mapOffset(0), 'X', 3);
    renameTo(v_.boot.mftMirrorLcn * v_.boot.clusterBytes, 'X', 3);
    Opened o = open(v_.image);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.volume->ProveMftMap(), 0);
    const QuickOutcome quick = quickScanVolume(*o.volume, std::nullopt, {});
    std::vector<QuickFile> mft;
    for (const QuickFile& f : quick.files)
        if (f.nameUtf8 == "$MFX") mft.push_back(f);
    ASSERT_EQ(mft.size(), 1u);
    EXPECT_EQ(mft[0].recordOffset, mapOffset(0));
    EXPECT_EQ(mft[0].number, 0u);
}

// Each field a save checks, changed alone in place in a deleted file's record after the scan listed it (the
// bytes changed lie where no fix-up covers them): the save refuses the record, as changed since the scan
// where it is still a deleted file of that sequence number, as no longer the file where it is not. A byte
// the check does not cover (the record's $LogFile sequence number) leaves it taken.
TEST_F(NtfsDamageTest, EachFieldTheSaveChecksChangedAloneRefusesTheRecord) {
    // A change to the record's bytes: where in the record, from the record's bytes after its fix-ups.
    using Change = std::function<std::pair<size_t, std::vector<uint8_t>>(std::span<const uint8_t> record,
                                                                          const Attribute& data)>;
    const auto le = [](std::span<const uint8_t> b, size_t at, size_t width) {
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) v |= uint64_t{b[at + i]} << (8 * i);
        return v;
    };
    const auto bytesOf = [](uint64_t v, size_t width) {
        std::vector<uint8_t> out(width);
        for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
        return out;
    };
    // One field of the header or of the $DATA attribute, given a new value from its old.
    const auto header = [&](size_t at, size_t width, std::function<uint64_t(uint64_t)> change) -> Change {
        return [=](std::span<const uint8_t> r, const Attribute&) {
            return std::pair{at, bytesOf(change(le(r, at, width)), width)};
        };
    };
    const auto attribute = [&](size_t at, size_t width, std::function<uint64_t(uint64_t)> change) -> Change {
        return [=](std::span<const uint8_t> r, const Attribute& a) {
            return std::pair{a.offset + at, bytesOf(change(le(r, a.offset + at, width)), width)};
        };
    };
    // The first run's length (its lowest byte one more) and start (its lowest bit flipped: the next or the
    // previous cluster, its sign kept).
    const Change runLength = [&](std::span<const uint8_t> r, const Attribute& a) {
        const size_t at = static_cast<size_t>(a.runList.data() - r.data()) + 1;
        return std::pair{at, std::vector<uint8_t>{static_cast<uint8_t>(r[at] + 1)}};
    };
    const Change runStart = [&](std::span<const uint8_t> r, const Attribute& a) {
        const size_t list = static_cast<size_t>(a.runList.data() - r.data());
        const size_t at = list + 1 + (r[list] & 0x0F);  // past the header byte and the length field
        return std::pair{at, std::vector<uint8_t>{static_cast<uint8_t>(r[at] ^ 1)}};
    };
    const Change residentByte = [&](std::span<const uint8_t> r, const Attribute& a) {
        const size_t at = static_cast<size_t>(a.value.data() - r.data());
        return std::pair{at, std::vector<uint8_t>{static_cast<uint8_t>(r[at] ^ 0xFF)}};
    };
    struct Row {
        const char* field;
        const char* file;
        Change change;
        SameFile answer;
    };
    const auto less = [](uint64_t v) { return v - 1; };
    const std::vector<Row> rows = {
        {"sequence number", "root.bin", header(16, 2, [](uint64_t v) { return v + 1; }), SameFile::NotTheFile},
        {"flags: in use", "root.bin", header(22, 2, [](uint64_t v) { return v | 1; }), SameFile::NotTheFile},
        {"flags: another bit", "root.bin", header(22, 2, [](uint64_t v) { return v | 4; }), SameFile::ChangedSinceScan},
        {"run start", "root.bin", runStart, SameFile::ChangedSinceScan},
        {"run length", "root.bin", runLength, SameFile::ChangedSinceScan},
        {"data size", "root.bin", attribute(0x30, 8, less), SameFile::ChangedSinceScan},
        {"initialised size", "root.bin", attribute(0x38, 8, less), SameFile::ChangedSinceScan},
        {"compressed", "root.bin", attribute(0x0C, 2, [](uint64_t v) { return v | 1; }), SameFile::ChangedSinceScan},
        {"encrypted", "root.bin", attribute(0x0C, 2, [](uint64_t v) { return v | kAttrFlagEncrypted; }),
         SameFile::ChangedSinceScan},
        {"resident byte", "small.txt", residentByte, SameFile::ChangedSinceScan},
        {"resident size", "small.txt", attribute(0x10, 4, less), SameFile::ChangedSinceScan},
        {"$LogFile sequence number (not checked)", "root.bin", header(8, 8, [](uint64_t v) { return v + 1; }),
         SameFile::Same},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", (*corpus_)->image, image_}), 0);
        const FoundFile& victim = found(row.file);
        const uint64_t offset = recordOffset(victim.record);
        std::vector<uint8_t> record = test::readImage(image_, offset, boot_.recordBytes);
        RecordHeader fixed;
        ASSERT_EQ(fixRecord(record, fixed), RecordState::Good);
        std::vector<Attribute> attrs;
        walkAttributes(record, fixed, attrs);
        const auto data = std::find_if(attrs.begin(), attrs.end(),
                                       [](const Attribute& a) { return a.type == kAttrData && a.name.empty(); });
        ASSERT_NE(data, attrs.end());
        const auto [at, bytes] = row.change(record, *data);
        for (size_t i = at; i < at + bytes.size(); ++i) ASSERT_LT(i % 512, 510u) << "a byte a fix-up covers";
        test::patchImage(image_, offset + at, bytes);

        Opened o = open(image_);
        ASSERT_EQ(o.result, 0);
        ASSERT_EQ(o.volume->ProveMftMap(), 0);
        FileRecord rec;
        const SameFile answer =
            checkDeletedFile(*o.volume, makeReference(victim.record, victim.sequence), victim.size, listed(victim), rec);
        EXPECT_EQ(answer, row.answer) << sameFileReason(answer);
    }
}

TEST_F(NtfsDamageTest, TornRecordCostsOnlyItself) {
    const FoundFile& victim = found("root.bin");
    // The second sector of the record written, the first not: its tail no longer carries the sequence number.
    test::patchImage(image_, recordOffset(victim.record) + 1022, {0x12, 0x34});
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", {});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.files.size() + 1, baseline_.files.size());
    EXPECT_GE(outcome.damaged, 1u);
    FileRecord rec;
    EXPECT_FALSE(isSameDeletedFile(*o.volume, makeReference(victim.record, victim.sequence), victim.size, rec));
}

TEST_F(NtfsDamageTest, FolderLoopIsCut) {
    // Photos' parent becomes 2006, which lies below Photos.
    uint64_t photosRecord = 0, yearRecord = 0;
    for (uint64_t r = kFirstUserRecord; r < 200 && (photosRecord == 0 || yearRecord == 0); ++r) {
        auto bytes = test::readImage(image_, recordOffset(r), boot_.recordBytes);
        RecordHeader h;
        if (fixRecord(bytes, h) != RecordState::Good || !h.isDirectory()) continue;
        std::vector<Attribute> attrs;
        walkAttributes(bytes, h, attrs);
        for (const Attribute& at : attrs)
            if (at.type == kAttrFileName)
                if (auto n = parseFileName(at.value)) {
                    if (n->name == u"Photos") photosRecord = r;
                    if (n->name == u"2006") yearRecord = r;
                }
    }
    ASSERT_NE(photosRecord, 0u);
    ASSERT_NE(yearRecord, 0u);
    // The parent reference lies at the start of the $FILE_NAME value; find it by its current value.
    auto raw = test::readImage(image_, recordOffset(photosRecord), boot_.recordBytes);
    const uint64_t rootRef = makeReference(kRootRecord, kRootRecord);
    bool patched = false;
    for (size_t i = 0; i + 8 <= raw.size() && !patched; i += 8) {
        if (le64(raw, i) != rootRef) continue;
        std::vector<uint8_t> ref(8);
        auto yearRaw = test::readImage(image_, recordOffset(yearRecord), boot_.recordBytes);
        RecordHeader yh;
        fixRecord(yearRaw, yh);
        for (int b = 0; b < 8; ++b) ref[b] = static_cast<uint8_t>(makeReference(yearRecord, yh.sequence) >> (8 * b));
        test::patchImage(image_, recordOffset(photosRecord) + i, ref);
        patched = true;
    }
    ASSERT_TRUE(patched);
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", {});
    EXPECT_EQ(outcome.files.size(), baseline_.files.size());
    for (const FoundFile& f : outcome.files)
        if (f.nameUtf8 == "a.jpg") {
            EXPECT_EQ(f.folder.rfind("E\\Folder", 0), 0u) << f.folder;
        }
}

TEST_F(NtfsDamageTest, BadBootFieldsRefuseTheVolume) {
    struct Case {
        const char* what;
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"sector size 0", 11, {0, 0}},
        {"cluster byte 3", 13, {3}},
        {"MFT beyond the volume", 48, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"record size byte 0", 64, {0}},
        {"OEM name", 3, {'X'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(test::runTool({"cp", "--sparse=always", (*corpus_)->image, image_}), 0);
        test::patchImage(image_, c.offset, c.bytes);
        EXPECT_EQ(open(image_).result, kWrongFileSystem);
    }
}

TEST_F(NtfsDamageTest, MftRecordZeroFromTheMirror) {
    test::patchImage(image_, recordOffset(0), std::vector<uint8_t>(boot_.recordBytes, 0));
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(scanDeletedFiles(*o.volume, "E", {}).files.size(), baseline_.files.size());
}

TEST_F(NtfsDamageTest, CutMftEndsWithTheRecordsThatCanBeRead) {
    // The image ends a little into the MFT: the records past the end cannot be read.
    ASSERT_EQ(::truncate(image_.c_str(), static_cast<off_t>(recordOffset(40))), 0);
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", {});
    EXPECT_EQ(outcome.result, kReadError);
    EXPECT_GT(outcome.unreadable, 0u);
}

TEST_F(NtfsDamageTest, BitmapTellsUsedFromFreedClusters) {
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    EXPECT_TRUE(o.volume->IsClusterInUse(boot_.mftLcn));
    EXPECT_FALSE(o.volume->IsClusterInUse(found("root.bin").firstLcn));  // freed by the delete
    EXPECT_TRUE(o.volume->IsClusterInUse(boot_.clusterCount + 100));      // nothing known of it
}

TEST_F(NtfsDamageTest, DataPastTheEndOfACutImageIsAnErrorNotZeros) {
    const FoundFile& victim = found("root.bin");
    Opened whole = open(image_);
    FileRecord rec;
    ASSERT_TRUE(isSameDeletedFile(*whole.volume, makeReference(victim.record, victim.sequence), victim.size, rec));
    ASSERT_FALSE(rec.data.runs.empty());
    // The image ends one cluster into the file's data.
    const uint64_t cut = (rec.data.runs[0].lcn + 1) * boot_.clusterBytes;
    ASSERT_GT(cut, recordOffset(100));
    ASSERT_EQ(::truncate(image_.c_str(), static_cast<off_t>(cut)), 0);
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    uint64_t written = 0;
    const int rc = CopyFileData(*o.volume, rec.data, victim.size, [&](std::span<const uint8_t> bytes, uint64_t hole) {
        written += bytes.size() + hole;
        return 0;
    });
    EXPECT_NE(rc, 0);
    EXPECT_LT(written, victim.size);
    // Runs that do not cover the size are a lost run, not a short file.
    FileData cutRuns = rec.data;
    cutRuns.runs.resize(1);
    cutRuns.runs[0].clusterCount = 1;
    EXPECT_EQ(CopyFileData(*whole.volume, cutRuns, victim.size, [](std::span<const uint8_t>, uint64_t) { return 0; }),
              kLostRun);
}

TEST_F(NtfsDamageTest, CancelEndsTheWalkWithWhatWasFound) {
    Opened o = open(image_);
    ASSERT_EQ(o.result, 0);
    int asked = 0;
    ScanHooks hooks;
    hooks.cancelled = [&] { return ++asked > 1; };
    const ScanOutcome outcome = scanDeletedFiles(*o.volume, "E", hooks);
    EXPECT_EQ(outcome.result, kCancelled);
}

}  // namespace
}  // namespace kv::ntfs
