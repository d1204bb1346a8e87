// One run of kvbench (or of a shell that sets up its limits and execs it), bounded in time: its exit status
// and what it printed on each stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

struct KvbenchRun {
    int status = -1;  // the exit status; -1 when it ended by a signal or did not end in time
    bool ended = false;
    std::string out;  // standard output: the "found N saved N ..." line
    std::string err;  // standard error: why it answered what it did
};

// Runs `argv` (found on PATH) with KELVANE_DRIVES unset, so kvbench names the image itself, and with `env`
// ("NAME=value") added to the environment; kills it after `seconds`. `workDir` holds its output files.
KvbenchRun runKvbench(const std::vector<std::string>& argv, const std::string& workDir,
                      const std::vector<std::string>& env = {}, int seconds = 120);

// A FAT32 card of 48 MiB made by mkfs.fat and mtools: four photos deleted in its root (two of them larger than
// 20 KiB), 24 MiB of photos kept, then the folders DCIM (with 100CANON in it) and MISC, a photo deleted in
// each. The byte at which DCIM's first cluster lies (the deleted-file and quick scans read 100CANON and MISC
// after it), or nothing when the card could not be made.
inline constexpr uint64_t kFolderCardBytes = uint64_t{48} << 20;
std::optional<uint64_t> makeFolderCard(const std::string& image);

}  // namespace kv::test
