// NTFS images for tests: mkntfs, the fixture tool on libntfs-3g, and the corpus of deleted files.
#include "plugin/ntfs/ntfs_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "ntfs/ntfs_format.h"

namespace kv::test {

// Each byte is the low 8 bits of a 32-bit xorshift state (shifts 13, 17, 5), started from the seed
// times an odd constant plus one. The same size and seed always give the same bytes, so a saved
// copy can be compared with a host file made by the same call.
std::vector<uint8_t> patternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

// Truncates or creates the file and reports no failure; a test notices a bad write only when a
// later read or comparison fails.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An unopenable path yields an empty vector rather than an error.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image is sized with ftruncate before mkntfs runs, so the file can be sparse on the host. -F
// lets mkntfs format a plain file, -Q skips zeroing, and -s and -c set the sector and cluster
// sizes. A failed open, a failed resize or a nonzero tool status gives false.
bool makeNtfs(const std::string& image, uint64_t sizeBytes, uint32_t sectorBytes, uint32_t clusterBytes) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0;
    ::close(fd);
    return sized && runTool({"mkntfs", "-F", "-Q", "-q", "-s", std::to_string(sectorBytes), "-c",
                             std::to_string(clusterBytes), image}) == 0;
}

// The tool gets its path, the image, then the commands as one flat list, each verb followed by its
// own arguments.
int ntfsTool(const std::string& image, const std::vector<std::string>& commands) {
    std::vector<std::string> argv{KV_NTFS_FIXTURE_TOOL, image};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return runTool(argv);
}

namespace {

// A corpus volume: 64 MiB, or 512 MiB where clusters of 1 MiB and more need the room.
bool makeCorpusImage(const std::string& image, uint32_t sectorBytes, uint32_t clusterBytes) {
    // Example: clusters of 1 MiB or 2 MiB get 512 MiB; 64 KiB and smaller get 64 MiB.
    const uint64_t size = clusterBytes >= (1u << 20) ? (512ull << 20) : (64ull << 20);
    return makeNtfs(image, size, sectorBytes, clusterBytes);
}

// Host files of known bytes, named after the corpus, that the fixture tool writes to the volume.
struct HostFiles {
    const TempDir& dir;
    std::string name;
    std::string operator()(const std::string& file, size_t bytes, uint32_t seed) const {
        const std::string path = dir.file(name + "." + file);
        writeFile(path, patternBytes(bytes, seed));
        return path;
    }
};

// Calls `visit` with each good record of a volume whose MFT is one run (a new image's), by its place.
template <typename Visit>
void forEachRecord(const std::string& image, const kv::ntfs::BootSector& boot, Visit visit) {
    using namespace kv::ntfs;
    // Byte offset of MFT record 0. Example: mftLcn 4 with 4096-byte clusters gives 16384. Record r
    // is then at 16384 + r * recordBytes.
    const uint64_t mft = boot.mftLcn * boot.clusterBytes;
    // Scans records from kFirstUserRecord up to, but not including, 20000.
    for (uint64_t r = kFirstUserRecord; r < 20000; ++r) {
        auto bytes = readImage(image, mft + r * boot.recordBytes, boot.recordBytes);
        RecordHeader header;
        // Short reads past the image's end and records that fail the fix-up check are skipped, not
        // treated as the end. This lets the walk cross free or torn slots.
        if (bytes.size() != boot.recordBytes || fixRecord(bytes, header) != RecordState::Good) continue;
        // A visitor that returns false ends the walk early.
        if (!visit(r, mft + r * boot.recordBytes, bytes, header)) return;
    }
}

}  // namespace

std::optional<uint64_t> findRecord(const std::string& image, const std::u16string& name) {
    using namespace kv::ntfs;
    const auto boot = parseBootSector(readImage(image, 0, 512));
    if (!boot) return std::nullopt;
    std::optional<uint64_t> found;
    // Both the DOS and the Win32 $FILE_NAME of a record are compared exactly, so either name
    // matches. A hit in an extension record is mapped to its base record through baseReference.
    forEachRecord(image, *boot, [&](uint64_t r, uint64_t, std::vector<uint8_t>& bytes, const RecordHeader& header) {
        std::vector<Attribute> attrs;
        walkAttributes(bytes, header, attrs);
        for (const Attribute& a : attrs)
            if (a.type == kAttrFileName)
                if (const auto n = parseFileName(a.value); n && n->name == name)
                    found = header.baseReference != 0 ? recordOf(header.baseReference) : r;
        // Stops at the first record that holds the name; later records with the same name are
        // never seen.
        return !found;
    });
    return found;
}

// Walks the MFT a second time so that extension records are caught as well as the base. Those
// extension records point back to the base through baseReference.
bool deleteInPlace(const std::string& image, const std::u16string& name) {
    using namespace kv::ntfs;
    const auto boot = parseBootSector(readImage(image, 0, 512));
    const auto base = findRecord(image, name);
    if (!boot || !base) return false;
    forEachRecord(image, *boot, [&](uint64_t r, uint64_t offset, std::vector<uint8_t>&, const RecordHeader& header) {
        // The flags word lies before the first sector's end, where no fix-up touches it.
        if (r == *base || recordOf(header.baseReference) == *base)
            patchImage(image, offset + 22, {static_cast<uint8_t>(header.flags & ~1u), 0});
        return true;
    });
    // Returns true once the base record is found, whatever the patches' writes did.
    return true;
}

bool pointRecordDataAt(const std::string& image, uint64_t offset, uint32_t recordBytes, uint64_t lcn, uint64_t clusters) {
    using namespace kv::ntfs;
    std::vector<uint8_t> bytes = readImage(image, offset, recordBytes);
    RecordHeader header;
    // fixRecord works on this copy only. The patch below is placed so that it avoids the
    // sector-end bytes that the fix-up changes.
    if (bytes.size() != recordBytes || fixRecord(bytes, header) != RecordState::Good) return false;
    std::vector<Attribute> attrs;
    walkAttributes(bytes, header, attrs);
    for (const Attribute& a : attrs) {
        // Only the unnamed, non-resident $DATA whose first VCN is 0 is rewritten. Named streams
        // and later extents are skipped.
        if (a.type != kAttrData || !a.name.empty() || !a.nonResident || a.lowestVcn != 0) continue;
        // `at` is the run list's byte offset inside the record, taken from where runList points
        // into `bytes`. `room` runs from there to the attribute's end.
        const size_t at = static_cast<size_t>(a.runList.data() - bytes.data());
        const size_t room = a.offset + a.length - at;
        // One run: its length and its LCN each in the fewest bytes that hold them positive, then the
        // closing zero.
        const auto bytesOf = [](uint64_t v) {
            std::vector<uint8_t> out;
            do {
                out.push_back(static_cast<uint8_t>(v));
                v >>= 8;
            } while (v != 0 || (out.back() & 0x80) != 0);
            return out;
        };
        const std::vector<uint8_t> length = bytesOf(clusters), start = bytesOf(lcn);
        // The header byte holds the LCN byte count in its high nibble and the length byte count in
        // its low nibble. Example: 200 clusters at LCN 40 give {0x12, 0xC8, 0x00, 0x28, 0x00}.
        std::vector<uint8_t> list{static_cast<uint8_t>(start.size() << 4 | length.size())};
        list.insert(list.end(), length.begin(), length.end());
        list.insert(list.end(), start.begin(), start.end());
        list.push_back(0);
        // Refuses a list that is too long, or a run list area that would reach the first sector's
        // last two bytes. That keeps every written byte the same in the raw and the fixed-up
        // record.
        if (list.size() > room || at + room > 510) return false;
        // Zero-filling the rest of the old area leaves no stale run bytes after the new
        // terminator.
        list.resize(room, 0);
        patchImage(image, offset + at, list);
        return true;
    }
    return false;
}

bool pointDataAt(const std::string& image, const std::u16string& name, uint64_t lcn, uint64_t clusters) {
    using namespace kv::ntfs;
    const auto boot = parseBootSector(readImage(image, 0, 512));
    const auto base = findRecord(image, name);
    if (!boot || !base) return false;
    // Example: mftLcn 4, 4096-byte clusters, record 40 and 1024-byte records give 16384 + 40960 =
    // 57344.
    return pointRecordDataAt(image, boot->mftLcn * boot->clusterBytes + *base * boot->recordBytes, boot->recordBytes,
                             lcn, clusters);
}

std::optional<QuickCorpus> makeQuickFormatted(const TempDir& dir, const std::string& name, uint32_t sectorBytes,
                                              uint32_t clusterBytes) {
    QuickCorpus corpus;
    corpus.image = dir.file(name + ".img");
    if (!makeCorpusImage(corpus.image, sectorBytes, clusterBytes)) return std::nullopt;
    const HostFiles host{dir, name};
    const std::string plain = host("plain", 300000, 21);
    const std::string inFolder = host("infolder", 70001, 22);
    // Small enough that its runs stay in its base record.
    const std::string frag = host("frag", 100000, 23);
    const std::string one = host("one", 4096, 24);
    const std::string resident = host("resident", 300, 25);
    const std::string tail = host("tail", 40000, 26);
    const std::string accented = host("accented", 5000, 27);
    const std::string packed = dir.file(name + ".packed");
    // A file of one repeated byte, so it compresses well in the compressed folder.
    writeFile(packed, std::vector<uint8_t>(300000, 'q'));
    const std::string accentedName = "\xc3\xa9t\xc3\xa9.txt";  // été.txt
    // The sparse file's data starts 8 clusters in. Its expected size adds that lead, and the lead
    // is expected back as zeros.
    const uint64_t sparseLead = 8ull * clusterBytes;
    if (ntfsTool(corpus.image, {"mkdir", "/Photos", "put", "/plain.bin", plain, "put", "/Photos/b.jpg", inFolder,
                                "put", "/small.txt", resident, "put", "/sparse.bin", tail, std::to_string(sparseLead),
                                "put", "/" + accentedName, accented, "mkdir", "/Comp", "compress", "/Comp", "put",
                                "/Comp/" + corpus.compressedName, packed}) != 0)
        return std::nullopt;
    // Free space only in holes, then a file written there: one run per hole, all in its base record.
    if (ntfsTool(corpus.image, {"mkdir", "/S", "many", "/S", "80", "fill", "/filler", "thin", "/S", "80",
                                "interleave", "/Photos/" + corpus.fragmentedName, frag, "/x.bin", one, "4096",
                                "delete", "/plain.bin"}) != 0)
        return std::nullopt;
    // The folder record numbers must be read before the reformat, because the quick scan names
    // folders "Folder<hex>" after them.
    const auto photos = findRecord(corpus.image, u"Photos");
    const auto comp = findRecord(corpus.image, u"Comp");
    if (!photos || !comp) return std::nullopt;
    char photosFolder[32];
    // Example: a record number of 0x40 gives "Folder40".
    std::snprintf(photosFolder, sizeof photosFolder, "Folder%llx", static_cast<unsigned long long>(*photos));
    char compFolder[32];
    std::snprintf(compFolder, sizeof compFolder, "Folder%llx", static_cast<unsigned long long>(*comp));
    corpus.compressedFolder = compFolder;
    // The format that lost them: a new, empty volume over the old one.
    if (runTool({"mkntfs", "-F", "-Q", "-q", "-s", std::to_string(sectorBytes), "-c", std::to_string(clusterBytes),
                 corpus.image}) != 0)
        return std::nullopt;
    // Entries give folder, name, host file, size and leading zeros. x.bin is the 4096-byte file
    // interleaved with the fragmented one.
    corpus.saved = {
        {"Folder1", "plain.bin", plain, 300000, 0},
        {photosFolder, "b.jpg", inFolder, 70001, 0},
        {photosFolder, corpus.fragmentedName, frag, 100000, 0},
        {"Folder1", "x.bin", one, 4096, 0},
        {"Folder1", "small.txt", resident, 300, 0},
        {"Folder1", "sparse.bin", tail, sparseLead + 40000, sparseLead},
        {"Folder1", accentedName, accented, 5000, 0},
    };
    return corpus;
}

std::optional<NtfsCorpus> makeNtfsCorpus(const TempDir& dir, const std::string& name, uint32_t sectorBytes,
                                         uint32_t clusterBytes) {
    NtfsCorpus corpus;
    corpus.image = dir.file(name + ".img");
    if (!makeCorpusImage(corpus.image, sectorBytes, clusterBytes)) return std::nullopt;
    const HostFiles host{dir, name};
    const std::string rootFile = host("root", 300000, 1);
    const std::string nested = host("nested", 70000, 2);
    const std::string inDeleted = host("indeleted", 123457, 3);
    const std::string resident = host("resident", 300, 4);
    const std::string accented = host("accented", 5000, 5);
    // The host part is 1 MiB. With the 4 GiB lead it makes sparse.bin 4 GiB + 1 MiB, a size that
    // needs 64 bits.
    const std::string tail = host("tail", 1 << 20, 6);
    const std::string frag = host("frag", 3000000, 7);
    const std::string early = host("early", 20000, 8);
    const std::string small = host("small", 10, 9);
    const std::string packed = dir.file(name + ".packed");
    writeFile(packed, std::vector<uint8_t>(300000, 'k'));
    const std::string accentedName = "\xc3\xa9t\xc3\xa9 \xc3\xbcn\xc3\xaf \xf0\x9f\x98\x80.txt";  // été ünï 😀.txt
    const uint64_t sparseLead = 4ull << 30;

    // The file before its folder: two files take records, the folder the next one, and the file put into
    // the folder takes the first record again once that file is gone.
    if (ntfsTool(corpus.image, {"put", "/a1", small, "put", "/a2", small, "mkdir", "/Late", "delete", "/a1",
                                "put", "/Late/early.bin", early}) != 0)
        return std::nullopt;
    if (ntfsTool(corpus.image, {"mkdir", "/Photos", "mkdir", "/Photos/2006", "mkdir", "/Gone", "mkdir",
                                "/Gone/Inner", "put", "/root.bin", rootFile, "put", "/Photos/2006/a.jpg", nested,
                                "put", "/Gone/Inner/x.bin", inDeleted, "put", "/small.txt", resident, "put",
                                "/" + accentedName, accented, "put", "/sparse.bin", tail, std::to_string(sparseLead),
                                "mkdir", "/Comp", "compress", "/Comp", "put", "/Comp/" + corpus.compressedName,
                                packed}) != 0)
        return std::nullopt;
    // Free space only in holes, then a file written there in small pieces: many runs, an attribute list,
    // its name and runs in extension records. libntfs-3g wipes extension records when it deletes, so the
    // file is deleted as Windows leaves a deleted file: its records marked free in place.
    const std::string one = host("one", 4096, 10);
    // The fragmented file is built only with 4096-byte clusters. The entry at the end is added
    // under the same test, so `saved` lists it only when it exists.
    if (clusterBytes == 4096) {
        if (ntfsTool(corpus.image, {"mkdir", "/S", "many", "/S", "3000", "fill", "/filler", "thin", "/S", "3000",
                                    "interleave", "/frag.bin", frag, "/x", one, "4096"}) != 0 ||
            !deleteInPlace(corpus.image, u"frag.bin"))
            return std::nullopt;
    }
    // Files are deleted before their folders: x.bin, then Inner, then Gone.
    std::vector<std::string> deletes{"delete", "/root.bin", "delete", "/Photos/2006/a.jpg", "delete",
                                     "/Gone/Inner/x.bin", "delete", "/Gone/Inner", "delete", "/Gone",
                                     "delete", "/small.txt", "delete", "/" + accentedName, "delete", "/sparse.bin",
                                     "delete", "/Comp/" + corpus.compressedName, "delete", "/Late/early.bin"};
    if (ntfsTool(corpus.image, deletes) != 0) return std::nullopt;

    // Folders use the scan's form, with a backslash between names and "" for the root.
    corpus.saved = {
        {"", "root.bin", rootFile, 300000, 0},
        {"Photos\\2006", "a.jpg", nested, 70000, 0},
        {"Gone\\Inner", "x.bin", inDeleted, 123457, 0},
        {"", "small.txt", resident, 300, 0},
        {"", accentedName, accented, 5000, 0},
        {"", "sparse.bin", tail, sparseLead + (1 << 20), sparseLead},
        {"Late", "early.bin", early, 20000, 0},
    };
    // The 3,000,000-byte fragmented file is deleted in place above, so it must also be found and
    // saved.
    if (clusterBytes == 4096) corpus.saved.push_back({"", "frag.bin", frag, 3000000, 0});
    return corpus;
}

void patchImage(const std::string& image, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // No O_CREAT or O_TRUNC, so bytes are only overwritten in an existing image. A failed open or
    // write goes unreported.
    const int fd = ::open(image.c_str(), O_WRONLY);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    ::close(fd);
}

std::vector<uint8_t> readImage(const std::string& image, uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    const int fd = ::open(image.c_str(), O_RDONLY);
    if (fd < 0) return {};
    const ssize_t n = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    ::close(fd);
    // A short read at the image's end shrinks the result. A failed open or read gives empty, so
    // callers detect a miss by comparing the size.
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

}  // namespace kv::test
