// Test fixtures for the FAT plug-ins: FAT images made with mkfs.fat and mtools in a private temporary
// folder, and byte-level access to patch them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::test {

// A private folder below $TMPDIR, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_Path; }
    std::string file(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// Runs a program found on PATH with a fixed argument list (no shell); its exit status, or -1.
int runTool(const std::vector<std::string>& argv);
// The same with the program's output written to `outputPath` (The Sleuth Kit's listings and copies).
int runToolTo(const std::vector<std::string>& argv, const std::string& outputPath);

// Where the FAT structures of an image lie, read from its boot sector.
struct ImageLayout {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t numFats = 0;
    uint32_t fatSizeSectors = 0;
    uint32_t rootCluster = 0;
    uint32_t rootEntryCount = 0;
    uint64_t firstDataSector = 0;
    uint64_t totalSectors = 0;
};

// A FAT image file on which mtools work by DOS path ("::/DCIM/a.jpg").
class FatImage {
public:
    // mkfs.fat -F fatBits -C path sizeKiB, with -s sectorsPerCluster and -S bytesPerSector when not 0.
    static std::optional<FatImage> make(const std::string& path, int fatBits, uint64_t sizeKiB,
                                        int sectorsPerCluster = 0, int bytesPerSector = 0);
    const std::string& path() const { return m_Path; }

    bool mkdir(const std::string& dosPath) const;                             // mmd
    bool put(const std::string& dosPath, const std::string& content) const;   // mcopy of a file with content
    bool del(const std::string& dosPath) const;                                // mdel
    bool deltree(const std::string& dosPath) const;                            // mdeltree

    std::vector<uint8_t> read(uint64_t offset, size_t length) const;
    void write(uint64_t offset, std::span<const uint8_t> bytes) const;
    void writeLe16(uint64_t offset, uint16_t value) const;
    void writeLe32(uint64_t offset, uint32_t value) const;
    uint32_t readLe32(uint64_t offset) const;

    ImageLayout layout() const;  // read afresh from the boot sector
    uint64_t clusterOffset(uint64_t cluster) const;
    uint64_t fatEntryOffset(uint64_t cluster, uint32_t fatCopy = 0) const;  // FAT32 entries
    uint32_t fatEntry(uint64_t cluster, uint32_t fatCopy = 0) const;
    void setFatEntry(uint64_t cluster, uint32_t value) const;               // every FAT copy
    // Byte offset of the 32-byte entry whose DIR_Name is `name11` (11 bytes, blank-padded; a deleted
    // entry is found by its name with the first byte 0xE5) in the directory starting at `cluster`
    // (its first cluster only).
    std::optional<uint64_t> findEntry(uint64_t dirCluster, const std::string& name11) const;
    // The first cluster of the entry at `entryOffset`.
    uint32_t entryCluster(uint64_t entryOffset) const;

private:
    explicit FatImage(std::string path) : m_Path(std::move(path)) {}
    bool mtool(const std::string& tool, std::vector<std::string> args) const;
    std::string m_Path;
};

}  // namespace kv::test
