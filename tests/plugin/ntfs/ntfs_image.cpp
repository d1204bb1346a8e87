// NTFS images for tests: mkntfs, the fixture tool on libntfs-3g, and the corpus of deleted files.
#include "plugin/ntfs/ntfs_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "ntfs/ntfs_format.h"

namespace kv::test {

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

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool makeNtfs(const std::string& image, uint64_t sizeBytes, uint32_t sectorBytes, uint32_t clusterBytes) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0;
    ::close(fd);
    return sized && runTool({"mkntfs", "-F", "-Q", "-q", "-s", std::to_string(sectorBytes), "-c",
                             std::to_string(clusterBytes), image}) == 0;
}

int ntfsTool(const std::string& image, const std::vector<std::string>& commands) {
    std::vector<std::string> argv{KV_NTFS_FIXTURE_TOOL, image};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return runTool(argv);
}

bool deleteInPlace(const std::string& image, const std::u16string& name) {
    using namespace kv::ntfs;
    const auto boot = parseBootSector(readImage(image, 0, 512));
    if (!boot) return false;
    const uint64_t mft = boot->mftLcn * boot->clusterBytes;
    // A new image's MFT is one run; its records are walked by their place.
    std::vector<uint64_t> marked;
    uint64_t base = UINT64_MAX;
    for (uint64_t r = kFirstUserRecord; r < 20000; ++r) {
        auto bytes = readImage(image, mft + r * boot->recordBytes, boot->recordBytes);
        RecordHeader header;
        if (bytes.size() != boot->recordBytes || fixRecord(bytes, header) != RecordState::Good) continue;
        std::vector<Attribute> attrs;
        walkAttributes(bytes, header, attrs);
        for (const Attribute& a : attrs)
            if (a.type == kAttrFileName)
                if (const auto n = parseFileName(a.value); n && n->name == name)
                    base = header.baseReference != 0 ? recordOf(header.baseReference) : r;
    }
    if (base == UINT64_MAX) return false;
    for (uint64_t r = kFirstUserRecord; r < 20000; ++r) {
        auto bytes = readImage(image, mft + r * boot->recordBytes, boot->recordBytes);
        RecordHeader header;
        if (bytes.size() != boot->recordBytes || fixRecord(bytes, header) != RecordState::Good) continue;
        if (r != base && recordOf(header.baseReference) != base) continue;
        // The flags word lies before the first sector's end, where no fix-up touches it.
        patchImage(image, mft + r * boot->recordBytes + 22, {static_cast<uint8_t>(header.flags & ~1u), 0});
    }
    return true;
}

std::optional<NtfsCorpus> makeNtfsCorpus(const TempDir& dir, const std::string& name, uint32_t sectorBytes,
                                         uint32_t clusterBytes) {
    NtfsCorpus corpus;
    corpus.image = dir.file(name + ".img");
    const uint64_t size = clusterBytes >= (1u << 20) ? (512ull << 20) : (64ull << 20);
    if (!makeNtfs(corpus.image, size, sectorBytes, clusterBytes)) return std::nullopt;

    const auto host = [&](const std::string& file, size_t bytes, uint32_t seed) {
        const std::string path = dir.file(name + "." + file);
        writeFile(path, patternBytes(bytes, seed));
        return path;
    };
    const std::string rootFile = host("root", 300000, 1);
    const std::string nested = host("nested", 70000, 2);
    const std::string inDeleted = host("indeleted", 123457, 3);
    const std::string resident = host("resident", 300, 4);
    const std::string accented = host("accented", 5000, 5);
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
    if (clusterBytes == 4096) {
        if (ntfsTool(corpus.image, {"mkdir", "/S", "many", "/S", "3000", "fill", "/filler", "thin", "/S", "3000",
                                    "interleave", "/frag.bin", frag, "/x", one, "4096"}) != 0 ||
            !deleteInPlace(corpus.image, u"frag.bin"))
            return std::nullopt;
    }
    std::vector<std::string> deletes{"delete", "/root.bin", "delete", "/Photos/2006/a.jpg", "delete",
                                     "/Gone/Inner/x.bin", "delete", "/Gone/Inner", "delete", "/Gone",
                                     "delete", "/small.txt", "delete", "/" + accentedName, "delete", "/sparse.bin",
                                     "delete", "/Comp/" + corpus.compressedName, "delete", "/Late/early.bin"};
    if (ntfsTool(corpus.image, deletes) != 0) return std::nullopt;

    corpus.saved = {
        {"", "root.bin", rootFile, 300000, 0},
        {"Photos\\2006", "a.jpg", nested, 70000, 0},
        {"Gone\\Inner", "x.bin", inDeleted, 123457, 0},
        {"", "small.txt", resident, 300, 0},
        {"", accentedName, accented, 5000, 0},
        {"", "sparse.bin", tail, sparseLead + (1 << 20), sparseLead},
        {"Late", "early.bin", early, 20000, 0},
    };
    if (clusterBytes == 4096) corpus.saved.push_back({"", "frag.bin", frag, 3000000, 0});
    return corpus;
}

void patchImage(const std::string& image, uint64_t offset, const std::vector<uint8_t>& bytes) {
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
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

}  // namespace kv::test
