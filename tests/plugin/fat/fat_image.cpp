// FAT image fixtures: mkfs.fat and mtools run by argument list, and byte patches.
#include "plugin/fat/fat_image.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// The process environment is read from this array so the spawned tool can receive a changed copy
// of it.
extern char** environ;

namespace kv::test {

// mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
// NUL-terminated buffer. TMPDIR is used when it is set and non-empty, and /tmp otherwise. A
// failure throws.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvfat.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_Path = buffer.data();
}

// An error_code is passed so that removing the directory cannot throw out of the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

int runTool(const std::vector<std::string>& argv) { return runToolTo(argv, "/dev/null"); }

// Returns the tool's exit status. If the spawn fails, the wait fails or the tool ends by a signal,
// it returns -1. Standard output goes to outputPath, which is created or truncated, and standard
// error is discarded.
int runToolTo(const std::vector<std::string>& argv, const std::string& outputPath) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // mtools must not judge an image by a floppy's geometry, nor read the user's configuration; names are UTF-8.
    std::vector<std::string> envText;
    // Any inherited MTOOLS variable or LC_ALL is dropped so that only the values added below
    // apply.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "MTOOLS", 6) != 0 && std::strncmp(*entry, "LC_ALL=", 7) != 0)
            envText.emplace_back(*entry);
    }
    envText.emplace_back("MTOOLS_SKIP_CHECK=1");
    envText.emplace_back("MTOOLSRC=/dev/null");
    envText.emplace_back("LC_ALL=C.UTF-8");  // long names given in UTF-8
    std::vector<char*> env;
    // These pointers point into envText's strings. envText does not change after this, so they
    // stay valid for the spawn.
    for (std::string& text : envText) env.push_back(text.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks up args[0] on PATH, so the tools are called by their bare names.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<FatImage> FatImage::make(const std::string& path, int fatBits, uint64_t sizeKiB, int sectorsPerCluster,
                                       int bytesPerSector) {
    // -C makes mkfs.fat create the file. The size argument counts KiB.
    std::vector<std::string> argv = {"mkfs.fat", "-F", std::to_string(fatBits), "-C"};
    // A value of 0 leaves out the option, so mkfs.fat picks its own cluster and sector sizes.
    if (sectorsPerCluster != 0) argv.insert(argv.end(), {"-s", std::to_string(sectorsPerCluster)});
    if (bytesPerSector != 0) argv.insert(argv.end(), {"-S", std::to_string(bytesPerSector)});
    argv.insert(argv.end(), {path, std::to_string(sizeKiB)});
    if (runTool(argv) != 0) return std::nullopt;
    return FatImage(path);
}

bool FatImage::mtool(const std::string& tool, std::vector<std::string> args) const {
    // -i points each mtools command at this image file rather than at a configured drive.
    std::vector<std::string> argv = {tool, "-i", m_Path};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv) == 0;
}

bool FatImage::mkdir(const std::string& dosPath) const { return mtool("mmd", {dosPath}); }
bool FatImage::del(const std::string& dosPath) const { return mtool("mdel", {dosPath}); }
bool FatImage::deltree(const std::string& dosPath) const { return mtool("mdeltree", {dosPath}); }

bool FatImage::put(const std::string& dosPath, const std::string& content) const {
    // The content is written to a file next to the image, copied in with mcopy -o so an existing
    // file is overwritten without a prompt, and then removed whether or not the copy worked.
    const std::string source = m_Path + ".put";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << content;
    }
    const bool done = mtool("mcopy", {"-o", source, dosPath});
    std::filesystem::remove(source);
    return done;
}

std::vector<uint8_t> FatImage::read(uint64_t offset, size_t length) const {
    std::ifstream in(m_Path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    // The buffer starts zeroed, so bytes beyond the end of the file read as 0. A short read is not
    // reported.
    std::vector<uint8_t> bytes(length, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    return bytes;
}

void FatImage::write(uint64_t offset, std::span<const uint8_t> bytes) const {
    // Opening for both input and output keeps the existing file rather than truncating it.
    std::fstream io(m_Path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void FatImage::writeLe16(uint64_t offset, uint16_t value) const {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    write(offset, bytes);
}

void FatImage::writeLe32(uint64_t offset, uint32_t value) const {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    write(offset, bytes);
}

uint32_t FatImage::readLe32(uint64_t offset) const {
    const std::vector<uint8_t> b = read(offset, 4);
    // The top byte is widened to 32 bits before the 24-bit shift, so values of 0x80 and above stay
    // unsigned.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

ImageLayout FatImage::layout() const {
    const std::vector<uint8_t> b = read(0, 512);
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    ImageLayout out;
    out.bytesPerSector = u16(11);
    out.sectorsPerCluster = b[13];
    out.reservedSectors = u16(14);
    out.numFats = b[16];
    out.rootEntryCount = u16(17);
    // The 16-bit FAT size at offset 22 is used when it is non-zero (FAT12/16), and FAT32's 32-bit
    // field at offset 36 otherwise. The total sector count uses the same rule with offsets 19 and
    // 32.
    out.fatSizeSectors = u16(22) != 0 ? u16(22) : u32(36);
    out.rootCluster = u32(44);
    out.totalSectors = u16(19) != 0 ? u16(19) : u32(32);
    // Rounds the fixed root region up to whole sectors. 512 entries of 32 bytes with 512-byte
    // sectors take 32 sectors, and FAT32's entry count of 0 takes none.
    const uint64_t rootSectors = (uint64_t{out.rootEntryCount} * 32 + out.bytesPerSector - 1) / out.bytesPerSector;
    out.firstDataSector = out.reservedSectors + uint64_t{out.numFats} * out.fatSizeSectors + rootSectors;
    return out;
}

uint64_t FatImage::clusterOffset(uint64_t cluster) const {
    const ImageLayout l = layout();
    // Cluster 2 is the first data cluster. With 512-byte sectors, one sector per cluster and
    // firstDataSector 100, cluster 5 starts at (3 + 100) * 512 = 52,736.
    return ((cluster - 2) * l.sectorsPerCluster + l.firstDataSector) * l.bytesPerSector;
}

uint64_t FatImage::fatEntryOffset(uint64_t cluster, uint32_t fatCopy) const {
    const ImageLayout l = layout();
    // Each entry is 4 bytes, so this offset is right only for FAT32 images.
    return (uint64_t{l.reservedSectors} + uint64_t{fatCopy} * l.fatSizeSectors) * l.bytesPerSector + cluster * 4;
}

uint32_t FatImage::fatEntry(uint64_t cluster, uint32_t fatCopy) const { return readLe32(fatEntryOffset(cluster, fatCopy)); }

void FatImage::setFatEntry(uint64_t cluster, uint32_t value) const {
    const ImageLayout l = layout();
    // Every FAT copy is written, so the change holds whichever copy the volume reads.
    for (uint32_t copy = 0; copy < l.numFats; ++copy) writeLe32(fatEntryOffset(cluster, copy), value);
}

// Scans only the directory's first cluster and skips long-name entries. It compares the raw 11
// name bytes, so a deleted entry matches only when its 0xE5 first byte is included. It returns the
// entry's absolute byte offset in the image.
std::optional<uint64_t> FatImage::findEntry(uint64_t dirCluster, const std::string& name11) const {
    const ImageLayout l = layout();
    const uint64_t base = clusterOffset(dirCluster);
    const size_t length = size_t{l.sectorsPerCluster} * l.bytesPerSector;
    const std::vector<uint8_t> bytes = read(base, length);
    for (size_t at = 0; at + 32 <= length; at += 32) {
        if (bytes[at + 11] == 0x0F) continue;
        if (std::memcmp(bytes.data() + at, name11.data(), 11) == 0) return base + at;
    }
    return std::nullopt;
}

uint32_t FatImage::entryCluster(uint64_t entryOffset) const {
    const std::vector<uint8_t> b = read(entryOffset, 32);
    // The low word comes from bytes 26 and 27 and the high word from bytes 20 and 21, joined into
    // one cluster number.
    return static_cast<uint32_t>(b[26] | (b[27] << 8)) | (static_cast<uint32_t>(b[20] | (b[21] << 8)) << 16);
}

}  // namespace kv::test
