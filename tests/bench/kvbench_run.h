// One run of kvbench (or of a shell that sets up its limits and execs it), bounded in time: its exit status
// and what it printed on each stream.
#pragma once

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

}  // namespace kv::test
