// Volumes made by other tools (mkfs.fat with its many options, mformat, sfdisk partitions) with a known
// set of live and deleted files, the digest that shows a medium was not written, and the scan and copy
// helpers the corpus and damaged-volume tests share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/copyout.h"
#include "fat/fat_filesystem.h"
#include "plugin/fat/fat_image.h"
#include "plugin/fat/recovery_fixture.h"

namespace kv::test {

// An image file and where its volume begins in it (0, or a partition's or --offset's first byte).
struct Medium {
    std::string path;
    uint64_t offset = 0;

    // mtools reach a volume inside a disk image as "image@@offset".
    std::string mtoolsTarget() const { return offset == 0 ? path : path + "@@" + std::to_string(offset); }
    bool mtool(const std::string& tool, std::vector<std::string> args) const {
        std::vector<std::string> argv = {tool, "-i", mtoolsTarget()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(argv) == 0;
    }
    bool mkdir(const std::string& dosPath) const { return mtool("mmd", {dosPath}); }
    bool del(const std::string& dosPath) const { return mtool("mdel", {dosPath}); }
    bool deltree(const std::string& dosPath) const { return mtool("mdeltree", {dosPath}); }
    bool put(const std::string& dosPath, const std::string& content) const {
        const std::string source = path + ".put";
        {
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out << content;
        }
        const bool done = mtool("mcopy", {"-o", source, dosPath});
        std::remove(source.c_str());
        return done;
    }

    std::vector<uint8_t> read(uint64_t at, size_t length) const {
        std::vector<uint8_t> bytes(length, 0);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return bytes;
        const ssize_t got = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset + at));
        ::close(fd);
        if (got < 0) bytes.clear();
        return bytes;
    }
    void write(uint64_t at, std::span<const uint8_t> bytes) const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        (void)!::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset + at));
        ::close(fd);
    }
    void writeLe16(uint64_t at, uint16_t value) const {
        const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        write(at, b);
    }
    void writeLe32(uint64_t at, uint32_t value) const {
        const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        write(at, b);
    }
    uint32_t le(uint64_t at, int width) const {
        const std::vector<uint8_t> b = read(at, 4);
        uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[static_cast<size_t>(i)];
        return v;
    }

    // The boot sector's layout (bytes of the volume, from its first byte).
    struct Layout {
        uint32_t bytesPerSector, sectorsPerCluster, reserved, numFats, rootEntries;
        uint64_t fatSectors, totalSectors, rootRegion, firstData;
        uint32_t rootCluster;
        uint64_t fatByte(uint32_t copy = 0) const { return (reserved + copy * fatSectors) * bytesPerSector; }
        uint64_t clusterByte(uint64_t cluster) const {
            return ((cluster - 2) * sectorsPerCluster + firstData) * bytesPerSector;
        }
        uint64_t clusterBytes() const { return uint64_t{bytesPerSector} * sectorsPerCluster; }
    };
    Layout layout() const {
        Layout l{};
        l.bytesPerSector = le(11, 2);
        l.sectorsPerCluster = le(13, 1);
        l.reserved = le(14, 2);
        l.numFats = le(16, 1);
        l.rootEntries = le(17, 2);
        l.fatSectors = le(22, 2) != 0 ? le(22, 2) : le(36, 4);
        l.totalSectors = le(19, 2) != 0 ? le(19, 2) : le(32, 4);
        l.rootRegion = l.reserved + l.numFats * l.fatSectors;
        const uint64_t rootSectors =
            l.bytesPerSector == 0 ? 0 : (uint64_t{l.rootEntries} * 32 + l.bytesPerSector - 1) / l.bytesPerSector;
        l.firstData = l.rootRegion + rootSectors;
        l.rootCluster = le(44, 4);
        return l;
    }

    // Byte position (in the volume) of the first 32-byte entry at or after `from` whose first `bytes.size()`
    // bytes are `bytes` and whose attribute is `attr` (any when negative); searched in `window` bytes.
    std::optional<uint64_t> findEntry(uint64_t from, uint64_t window, const std::string& bytes, int attr = -1) const {
        const std::vector<uint8_t> region = read(from, window);
        for (size_t at = 0; at + 32 <= region.size(); at += 32) {
            if (attr >= 0 && region[at + 11] != attr) continue;
            if (std::memcmp(region.data() + at, bytes.data(), bytes.size()) == 0) return from + at;
        }
        return std::nullopt;
    }
};

// A digest of every byte an image holds: the data extents of a sparse file are hashed with their
// offsets, so a write anywhere (also into a hole) changes it, without reading gigabytes of holes.
inline std::string imageDigest(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "unreadable";
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const uint8_t* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    const off_t end = ::lseek(fd, 0, SEEK_END);
    std::vector<uint8_t> buffer(1 << 20);
    off_t position = 0;
    while (position < end) {
        const off_t data = ::lseek(fd, position, SEEK_DATA);
        if (data < 0) break;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = end;
        mix(reinterpret_cast<const uint8_t*>(&data), sizeof data);
        for (off_t at = data; at < hole;) {
            const ssize_t got = ::pread(fd, buffer.data(), std::min<off_t>(hole - at, buffer.size()), at);
            if (got <= 0) break;
            mix(buffer.data(), static_cast<size_t>(got));
            at += got;
        }
        position = hole;
    }
    ::close(fd);
    return std::to_string(end) + ":" + std::to_string(hash);
}

// Copies sizeBytes of a found file out of the attached volume, as the save's copy-out does (a deleted
// file's free clusters from its start on), into a file; its bytes, or nothing.
inline std::optional<std::vector<uint8_t>> copyThroughCore(fat::CFATFileSystem& fs, uint64_t startCluster,
                                                           uint64_t sizeBytes, const std::string& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    std::vector<frame::SectorRun> runs;
    if (fs.FoundFileRuns(startCluster, sizeBytes, runs) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const frame::CopyOutcome outcome =
        frame::copyRunsToFile(fs.SectorBuffer(), runs, sizeBytes, fs.Layout().bytesPerSector, fd);
    ::close(fd);
    if (outcome.failure != frame::CopyOutcome::Failure::None) return std::nullopt;
    return readFile(target);
}

}  // namespace kv::test
