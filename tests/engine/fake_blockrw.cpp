// A small stand-in for blockrw.so in the test program folders: drive letters through the device table, image
// files by path, 512-byte sectors. One build lacks the drive read: its CMakeLists.txt hides ReadSector.
// The sector named by FAKE_BLOCKRW_BAD_SECTOR fails every read, as a damaged one does.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelvane/blockrw.h"
#include "platform/devices.h"

namespace {

std::atomic<int> gOpens{0};

int openPath(const char* path, KvHandle* handle) {
    ++gOpens;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 2 : 5;
    *handle = fd + 1;  // 0 is no handle
    return 0;
}

int readAt(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize) {
    if (handle <= 0 || bufferSize < 512) return 87;
    if (const char* bad = std::getenv("FAKE_BLOCKRW_BAD_SECTOR"); bad && std::strtoull(bad, nullptr, 10) == sector)
        return 23;
    const ssize_t n = ::pread(static_cast<int>(handle - 1), buffer, 512, static_cast<off_t>(sector * 512));
    return n == 512 ? 0 : 23;
}

int closeHandle(KvHandle handle) { return handle > 0 ? ::close(static_cast<int>(handle - 1)) : 6; }

}  // namespace

KV_EXPORT int FakeOpenCount() { return gOpens.load(); }

KV_EXPORT int OpenDriveRaw(char driveLetter, KvHandle* handle) {
    const auto entry = kv::platform::resolveDrive(driveLetter);
    if (!entry) {
        ++gOpens;
        return 2;  // no such drive
    }
    return openPath(entry->path.c_str(), handle);
}
KV_EXPORT int OpenImage(const char* path, KvHandle* handle) { return openPath(path, handle); }
KV_EXPORT int CloseDriveRaw(KvHandle handle) { return closeHandle(handle); }
KV_EXPORT int CloseImage(KvHandle handle) { return closeHandle(handle) == 0 ? 1 : 0; }
KV_EXPORT int ReadSector(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize) {
    return readAt(handle, sector, buffer, bufferSize);
}
KV_EXPORT int ReadSectorImage(KvHandle handle, uint64_t sector, void* buffer, size_t bufferSize) {
    return readAt(handle, sector, buffer, bufferSize);
}
KV_EXPORT int SetSectorSize(int) { return 512; }  // the fake keeps 512-byte sectors
KV_EXPORT int GetSectorSize() { return 512; }
