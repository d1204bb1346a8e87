// Sectors: bytes rounded up to whole sectors, and the one rule by which a drive whose volume cannot be read
// is read whole, as raw 512-byte sectors from its sector 0. The engine and every plug-in ask these.
#pragma once

#include <cstdint>

#include "kelvane/codes.h"

namespace kv {

// The sectors (or clusters, or any unit of `unitBytes`) that hold `bytes`, the last one partly filled; 0 for a
// unit of 0 bytes. Never adds before it divides, so no size read from a medium wraps.
constexpr uint64_t sectorsFor(uint64_t bytes, uint64_t unitBytes) {
    if (unitBytes == 0) return 0;
    return bytes / unitBytes + (bytes % unitBytes != 0 ? 1 : 0);
}

// The raw sector: a drive read whole is carved, saved and previewed in sectors of this size, counted from the
// drive's sector 0, whatever its boot sector says.
inline constexpr uint32_t kRawSectorSize = 512;

// The logical sector sizes whose sectors are read as they stand; a medium that names another is read in
// 512-byte sectors.
constexpr bool isSupportedSectorSize(uint64_t bytes) { return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096; }

// What is known of a drive's volume when it is carved or a carved file is read from it.
enum class VolumeState {
    Readable,   // its plug-in reads the volume
    NoPlugIn,   // no plug-in reads its file system (exFAT: "fsexfat" is not part of the system), or it did not load
    NoFatData,  // a FAT boot sector without sector or cluster size, which every FAT plug-in refuses
    Refused,    // its plug-in refused the boot sector (wiped, or of no file system that plug-in knows)
    Unread,     // its boot sector could not be read (a failing sector, a drive that went away)
};

// What a plug-in's boot-sector read means, for every scan, save and preview that reads one: read and taken
// (0), the volume is read through its plug-in; refused as "not this file system" (4), the volume cannot be
// read (a deep scan carves the raw drive); any other answer is the read's own failure, so nothing is read
// or carved and the operation answers that code.
constexpr VolumeState volumeStateOf(int bootResult) {
    if (bootResult == kOk) return VolumeState::Readable;
    return bootResult == kWrongFileSystem ? VolumeState::Refused : VolumeState::Unread;
}

// What a scan reads of a drive.
enum class ScanReach {
    Volume,    // the volume, through its plug-in
    RawDrive,  // the whole drive in kRawSectorSize sectors from its sector 0
    NotRun,    // nothing: the scan could not run
};

// The one rule for every scan, by what is known of the drive's volume: a volume its plug-in reads is scanned
// through it. One that cannot be read (refused, without FAT data, no plug-in for it) is carved whole from
// its raw sectors by a deep scan (`carving`), while a deleted-file or quick scan, which lists what a file
// system holds, has nothing to list there and cannot run. A drive whose boot sector could not be read is
// not scanned at all.
constexpr ScanReach scanReach(VolumeState state, bool carving) {
    if (state == VolumeState::Readable) return ScanReach::Volume;
    if (state == VolumeState::Unread) return ScanReach::NotRun;
    return carving ? ScanReach::RawDrive : ScanReach::NotRun;
}

// How a drive is carved, or a file found on it read.
struct DriveRead {
    bool raw = false;                // the whole drive in kRawSectorSize sectors from its sector 0
    int rawReaderFsType = kFsNone;   // when raw: the plug-in that reads it, by the type its library stands for
};

// The one rule. A drive whose volume cannot be read is carved whole from its sector 0, so a carved file's
// start (a sector: `startIsSector`) counts raw sectors there and is read from the raw drive, by fsfat32, which
// reads whole media. A cluster or a FILE record names nothing on a raw drive: it is read through the volume's
// own plug-in, which answers its refusal. A drive whose boot sector could not be read is read no further.
constexpr DriveRead driveRead(VolumeState state, bool startIsSector) {
    if (startIsSector && scanReach(state, true) == ScanReach::RawDrive) return {true, kFsFat32};
    return {};
}

}  // namespace kv
