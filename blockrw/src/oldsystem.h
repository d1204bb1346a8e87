// blockrw's transfers on the old-system path: drives through the absolute disk services, disks through the BIOS extensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "media.h"
#include "platform/legacy.h"

namespace kv::blockrw {

// The old path's one failure code for a BIOS disk (ERROR_ACCESS_DENIED).
inline constexpr int kBiosDiskFailure = 5;

// The medium's own sector size and length; empty when the drive or disk is not mapped.
std::optional<platform::legacy::MediumParameters> oldSystemParameters(const Medium& medium);

// The same contract as the new path: amount at the medium's own sector size from sector, bounded by
// bufferSize; a read cut short by the end of the medium zero-fills the rest, one that starts past the
// end fails.
int oldSystemRead(const Medium& medium, uint64_t sector, void* buffer, size_t bufferSize, Amount amount);

// Lock, one sector with the write kind handed on, unlock. Never written without the lock.
int oldSystemWrite(const Medium& medium, uint64_t sector, const void* buffer, size_t bufferSize, uint16_t writeKind);

}  // namespace kv::blockrw
