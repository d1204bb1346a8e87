// The raw decoder's contract: where kvdcraw writes its thumbnail, what its exit status means, and how a
// caller runs it as a child process with a time and memory limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::raw {

// kvdcraw's exit status (8 bits) names the kind it wrote; callers turn it back into the preview code.
enum DecoderExit : int {
    kExitJpeg = 1,        // <copy>.thumb.jpg, 1111
    kExitPsd = 2,         // 2222 (never written by this decoder)
    kExitPgm = 3,         // <copy>.thumb.pgm, 3333
    kExitPpm = 4,         // <copy>.thumb.ppm, 4444
    kExitPam = 5,         // 5555 (never written by this decoder)
    kExitOther = 6,       // 6666 (never written by this decoder)
    kExitUsage = 64,      // wrong arguments
    kExitUndecodable = 65,  // not a camera-raw file, or damaged: nothing written
    kExitWriteFailed = 66,  // the thumbnail could not be written beside the copy
};

// Preview codes of a decoder run that wrote nothing. They are Windows codes, as everywhere else.
enum DecoderFailure : int {
    kDecoderMissing = 100,      // kvdcraw is not in the program folder (like a missing export)
    kDecoderInvalidData = 13,   // ERROR_INVALID_DATA: undecodable, crashed, or over its memory limit
    kDecoderTimeout = 1460,     // ERROR_TIMEOUT: killed at its time limit
    kDecoderWriteFailed = 29,   // ERROR_WRITE_FAULT: the thumbnail could not be written
};

// Maps an exit status to the preview code (1111 ... 6666) or a DecoderFailure code.
int previewCodeForExit(int exitStatus);

// The decoder's output for a copy: the copy's path with the extension of its last component replaced by
// ".thumb.<kind>" (appended when the name has no extension). kind is "jpg", "pgm" or "ppm".
std::string thumbnailPath(std::string_view copyPath, std::string_view kind);

struct DecoderLimits {
    unsigned timeLimitMs = 20000;                  // killed after this long
    uint64_t memoryLimitBytes = 1024ull << 20;     // RLIMIT_AS of the child
};

// Runs `decoderPath -2 copyPath` (argument list, no shell) and waits for it within the limits. Returns the
// preview code of what it wrote, or a DecoderFailure code. Never throws; the caller's process is never
// at risk from what the decoder meets in the file.
int runRawDecoder(const std::string& decoderPath, const std::string& copyPath, const DecoderLimits& limits = {});

}  // namespace kv::raw
