// A small NTFS volume whose MFT stands in two places, for the tests of how the two copies of a record are
// told apart: the scans below the plug-in's exports and the plug-in's own saves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ntfs/ntfs_format.h"
#include "ntfs/ntfs_scan.h"

namespace kv::test {

// mkntfs on 16 MiB, six files of 5,000 bytes in /E, f0, f2 and f4 deleted; the MFT's clusters up to f2's record
// copied to free clusters and the mirror's copy of record 0 naming that copy, record 0 (the boot sector's copy)
// still naming the MFT's own place; the victim f2's two records alike. Free clusters after the copy that no
// record names hold other bytes. The caller then makes the victim's copies differ.
struct SecondPlaceVolume {
    std::string image;
    ntfs::BootSector boot;
    ntfs::FoundFile victim;       // f2 as the sound volume lists it
    size_t deletedFiles = 0;      // the files the sound volume lists
    uint64_t otherLcn = 0;        // f0's first cluster
    uint64_t copyLcn = 0;         // where the MFT's copy begins
    uint64_t looseLcn = 0;        // the clusters that hold `otherBytes`
    uint64_t victimClusters = 0;
    std::vector<uint8_t> ownBytes, otherBytes;

    uint64_t mapOffset(uint64_t record) const { return boot.mftLcn * boot.clusterBytes + record * boot.recordBytes; }
    uint64_t secondOffset(uint64_t record) const { return copyLcn * boot.clusterBytes + record * boot.recordBytes; }
    // The victim's record at record 0's place made to name the loose clusters: its copies then differ where a
    // save reads, and by nothing else.
    bool pointVictimAtLoose() const;
    // The $LogFile sequence number the record at `offset` states.
    void setLsn(uint64_t offset, uint64_t lsn) const;
};

// Makes the volume at `image`; nullopt where mkntfs or the fixture tool fail.
std::optional<SecondPlaceVolume> makeSecondPlaceVolume(const std::string& image);

}  // namespace kv::test
