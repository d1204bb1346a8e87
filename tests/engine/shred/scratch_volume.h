// Volumes for the secure-delete tests: an image made at test time in a private folder and mounted below
// it the way Linux users mount such media (ntfs-3g over FUSE, FAT32 by the kernel, exFAT through exfat-fuse
// or, where that is not installed, by the kernel, tmpfs), and unmounted again in every path.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "plugin/fat/fat_image.h"

namespace kv::test {

enum class VolumeKind { Ntfs3g, Fat32, Exfat, Tmpfs };

// "ntfs3g", "fat32", "exfat", "tmpfs": a test name's suffix.
const char* volumeKindName(VolumeKind kind);

// A tmpfs mounted on a folder that exists (a card mounted inside a selection), unmounted with the object.
class NestedTmpfs {
public:
    explicit NestedTmpfs(const std::string& folder);
    ~NestedTmpfs() { unmount(); }
    NestedTmpfs(const NestedTmpfs&) = delete;
    NestedTmpfs& operator=(const NestedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    void unmount();

private:
    std::string folder_;
    bool mounted_ = false;
};

class ScratchVolume {
public:
    // Makes the image and mounts it; when that cannot be done here, mounted() is false and whyNot() says
    // why (no such driver in this kernel, a tool missing, no right to mount).
    explicit ScratchVolume(VolumeKind kind);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    // The mounted volume's root folder.
    const std::string& root() const { return mountPoint_; }
    // The image the volume lives in; empty for tmpfs, which has none.
    const std::string& image() const { return image_; }

    // Unmounts and waits until the file system's own process, where it has one, has written everything
    // and ended, so the image can be read. True when the volume is no longer mounted.
    bool unmount();

private:
    bool makeImage(VolumeKind kind);
    bool mountKernel(const char* type);
    bool mountFuse(const std::vector<std::string>& argv);
    bool waitUntilMounted();
    bool isMountPoint() const;

    TempDir folder_;
    std::string mountPoint_;
    std::string image_;
    std::string loopDevice_;
    pid_t daemon_ = -1;  // the FUSE driver, run in the foreground as our child
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace kv::test
