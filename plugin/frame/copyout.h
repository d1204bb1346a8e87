// Copying a run of sectors from the plug-in's medium into a target file: the loop every copy-out shares
// (found files, carved files, files of a physical disk, preview copies) and what its failures answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "frame/disk_source.h"

namespace kv::frame {

// How a copy ended. A failed read is reported as such and nothing of that run reaches the file.
struct CopyOutcome {
    enum class Failure { None, Read, Write, Cancelled } failure = Failure::None;
    int code = 0;   // the read's result code, or the write's errno
};

struct CopyOptions {
    // A data error (23) is read once more before it counts (the preview does this).
    bool retryDataError = false;
    // Tested between runs; true ends the copy as Cancelled.
    std::function<bool()> cancelled;
};

// Sectors per cache read: 2048 (fewer when that would pass the cache's largest run, as with 4096-byte
// sectors), or 1 on the old system (KELVANE_LEGACY_SYSTEM=1), which read sector by sector. The bytes
// written do not depend on it.
uint32_t runLengthSectors(uint32_t bytesPerSector);

// Copies sizeBytes from firstSector through `cache` into targetFd: whole runs, then the tail, the last
// sector cut to the size. The cache is left one sector long.
CopyOutcome copySectorsToFile(CSectorBuffer& cache, uint64_t firstSector, uint64_t sizeBytes, uint32_t bytesPerSector,
                              int targetFd, const CopyOptions& options = {});

// Copies sizeBytes from `runs` in order, each as copySectorsToFile copies its sectors, the last one cut to
// the size. Runs that hold less than the size write what they hold and end as a failed read (3).
CopyOutcome copyRunsToFile(CSectorBuffer& cache, std::span<const SectorRun> runs, uint64_t sizeBytes,
                           uint32_t bytesPerSector, int targetFd, const CopyOptions& options = {});

// Does a run of sizeBytes from firstSector lie on a medium of mediumSectors sectors? A medium of unknown
// size holds any run; a sum that would wrap holds none.
bool runOnMedium(std::optional<uint64_t> mediumSectors, uint64_t firstSector, uint64_t sizeBytes,
                 uint32_t bytesPerSector);

// Opens a recovered file at the path the engine chose, by the platform's safe walk (createFileAt) in the
// folder the engine made: created, or emptied when it is a plain file with one link, write-only, no link
// followed anywhere on the path, a FIFO or special file refused without blocking. Returns the descriptor, or -1 with the Windows code in
// `error`.
int openTargetFile(const std::string& path, int& error);

// What a failed write (or close) of the target answers: 1006 when the target's device went away, else 7.
int targetWriteResult(int error, const std::string& targetPath);
// What a target that could not be created (openTargetFile's code) answers: 1006 when its device went
// away, else 101.
int targetOpenResult(int error);

// What a failed read answers: the code itself (2 or 1006) when the source drive is gone, else 3. A
// source letter of 0 (an image) always counts as present.
int sourceReadResult(int code, char sourceLetter);

// Closes a descriptor once; a close that fails is a failed write (data may not have reached the medium).
class TargetFile {
public:
    explicit TargetFile(int fd) : m_fd(fd) {}
    ~TargetFile() { Close(); }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    int Get() const { return m_fd; }
    // 0, or the errno of a failed close.
    int Close();

private:
    int m_fd;
};

}  // namespace kv::frame
