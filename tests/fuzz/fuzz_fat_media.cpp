// Fuzzes whole FAT images as a user's card would arrive: the input is written to an image file in /dev/shm
// that a drive letter names, and goes through the plug-in's own path (drive source over blockrw, boot
// sector, deleted-file scan, quick scan, path lookup, recoverability, copy-out of what was found). An
// even-sized input is a volume's start (the rest of the declared volume reads as zeros); an odd-sized one is
// a cut image. The medium must come out unwritten.
//
// Seeds: when the first corpus folder named on the command line is empty, it is filled at start with
// images that mkfs.fat and mtools make (FAT12, FAT16 and the first 2 MiB of a FAT32 volume, each with live,
// deleted and long-named files and a deleted folder tree). Run as: fuzz_fat_media CORPUS_DIR -max_len=2300000.
// A record that breaks the rules checked here stops the run; KV_FUZZ_DEBUG=1 prints it first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/copyout.h"
#include "fat12/fat12_filesystem.h"
#include "fat16/fat16_filesystem.h"
#include "fat32/fat32_filesystem.h"
#include "kelvane/blockrw.h"
#include "plugin/fat/fat_image.h"

namespace {

std::string g_ImagePath;
std::vector<kv::FindFileStruct> g_Results;
constexpr uint64_t kMaxVolumeBytes = 64ull << 20;
constexpr uint64_t kMaxCopyBytes = 256 * 1024;

void keepResults(const kv::ScanReport& report) {
    if (report.kind == kv::report::kFinishedScan && report.results) g_Results = *report.results;
}
void ignoreQuick(const kv::QuickScanReport&) {}
void ignorePartitionRecord(const kv::PartitionFileRecord&, uint32_t) {}

// Reads up to `limit` bytes of a file with one system call (a stream iterator is a byte loop when
// instrumented, and would cost more than the scans).
std::vector<uint8_t> readAll(const std::string& path, size_t limit) {
    std::vector<uint8_t> bytes(limit);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), limit, 0);
    if (fd >= 0) ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
}

// One seed: a fresh volume with the usual tree, cut to at most 2 MiB.
void writeSeed(const std::string& folder, const std::string& name, int bits, uint64_t sizeKiB) {
    kv::test::TempDir work;
    auto image = kv::test::FatImage::make(work.file("seed.img"), bits, sizeKiB, 1);
    if (!image) return;
    const std::string block(1500, 'x');
    image->mkdir("::/DCIM");
    image->mkdir("::/OLD");
    image->put("::/DCIM/IMG_0001.JPG", block);
    image->put("::/DCIM/Holiday picture.jpg", block + block);
    image->put("::/Résumé café.txt", "text");
    image->put("::/OLD/inner file.txt", block);
    image->put("::/KEEP.TXT", "kept");
    image->del("::/DCIM/Holiday picture.jpg");
    image->del("::/Résumé café.txt");
    image->deltree("::/OLD");
    std::vector<uint8_t> bytes = readAll(image->path(), 2u << 20);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t le(const uint8_t* data, size_t size, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | (at + i < size ? data[at + i] : 0);
    return v;
}

// Runs everything a user may do on a scanned volume of one variant. The quick scan runs on cut images
// too: it searches only what the medium holds, however much the boot sector claims.
void exercise(kv::fat::CFATFileSystem& fs) {
    g_Results.clear();
    if (fs.InitialiseDrive('E', &keepResults) != 0) {
        fs.DeInitialise();
        return;
    }
    fs.GetNumRootDirEntries();
    fs.ScanDrive();
    size_t copies = 0;
    for (const kv::FindFileStruct& found : g_Results) {
        // Every record names a file below the drive's root, one bit per folder level of its path.
        const size_t levels = static_cast<size_t>(std::count(found.csFilePath.begin(), found.csFilePath.end(), '\\'));
        if (found.csFileName.empty() || found.csFilePath.rfind("E\\", 0) != 0 || found.csBitString.size() != levels) {
            if (getenv("KV_FUZZ_DEBUG")) fprintf(stderr, "name [%s] path [%s] bits [%s]\n", found.csFileName.c_str(), found.csFilePath.c_str(), found.csBitString.c_str());
            __builtin_trap();
        }
        uint16_t percent = 0;
        uint64_t sectors = 0;
        std::string chain;
        fs.CheckCrossLinks(found.ulStartClustNo, found.ulFileSize, found.bTypeOfFile, &percent, &chain, &sectors);
        if (found.bTypeOfFile == 0 && fs.Layout().isValidCluster(found.ulStartClustNo) && copies++ < 4) {
            const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            kv::frame::copySectorsToFile(fs.SectorBuffer(), fs.ClusterToSector(found.ulStartClustNo),
                                       std::min<uint64_t>(found.ulFileSize, kMaxCopyBytes), fs.Layout().bytesPerSector,
                                       fd);
            ::close(fd);
        }
    }
    fs.DeInitialise();
    fs.QuickScan('E', &ignoreQuick);
    fs.DeInitialise();
    uint64_t sector = 0;
    uint32_t offset = 0;
    std::string chain;
    fs.GetClusterChain('E', "DCIM\\Holiday picture.jpg", &sector, &offset, &chain);
    fs.DeInitialise();
    // The same volume as the first partition of a disk: every folder is reported as a record.
    if (fs.InitialisePartition(7, 0, &ignorePartitionRecord) == 0) fs.ScanDrive();
    fs.DeInitialise();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_ImagePath = "/dev/shm/kv_fuzz_fat_media." + std::to_string(::getpid()) + ".img";
    // The image of the last input goes with the run; a crash leaves it behind on purpose.
    std::atexit([] { ::unlink(g_ImagePath.c_str()); });
    setenv("KELVANE_DRIVES", ("E=" + g_ImagePath + ";PhysicalDrive7=" + g_ImagePath).c_str(), 1);
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        if (arg.empty() || arg[0] == '-') continue;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error) && std::filesystem::is_empty(arg, error)) {
            writeSeed(arg, "fat12.img", 12, 1440);
            writeSeed(arg, "fat16.img", 16, 2200);
            writeSeed(arg, "fat32.img", 32, 34000);
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 512 || size > (3u << 20)) return 0;
    {
        std::ofstream out(g_ImagePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const uint64_t total = le(data, size, 19, 2) != 0 ? le(data, size, 19, 2) : le(data, size, 32, 4);
    const uint64_t declared = total * le(data, size, 11, 2);
    if (size % 2 == 0 && declared > size && declared <= kMaxVolumeBytes) {
        // The whole volume the boot sector declares, the part past the input a hole of zeros.
        ::truncate(g_ImagePath.c_str(), static_cast<off_t>(declared));
    }
    {
        kv::fat::CFAT12FileSystem fat12;
        exercise(fat12);
        kv::fat::CFAT16FileSystem fat16;
        exercise(fat16);
        kv::fat::CFAT32FileSystem fat32;
        exercise(fat32);
    }
    // Nothing above may write: the file still holds the input.
    const std::vector<uint8_t> after = readAll(g_ImagePath, size);
    if (after.size() < size || std::memcmp(after.data(), data, size) != 0) __builtin_trap();
    SetSectorSize(512);
    return 0;
}
