// Exports whose bodies this build does not have yet: each answers kNotDone (50). When a body lands in its own
// file, delete its stub here; nothing else refers to this file.
#include "bodies.h"
#include "kelvane/codes.h"
#include "salvor.h"

// ---- Recovery ----

KV_EXPORT int KV_RecoverDeletedFiles(uint64_t, const char*, uint64_t, int, char, const char*, uint64_t) {
    return kv::kNotDone;
}
KV_EXPORT int RecoverForPreview(uint64_t, const char*, uint64_t, int, char, const char*, uint64_t) {
    return kv::kNotDone;
}
KV_EXPORT int KV_RecoverFileFromSector(char, const char*, uint32_t, uint32_t, uint32_t, uint64_t, uint32_t,
                                       uint64_t) {
    return kv::kNotDone;
}
KV_EXPORT int RecoverFromKnownCluster(char, const char*, uint32_t, uint32_t, uint32_t, uint64_t, uint32_t,
                                      uint64_t) {
    return kv::kNotDone;
}
KV_EXPORT int KV_RecoverDeletedPhysicalFiles(int, int, int, int, const char*, uint64_t, uint32_t, uint64_t,
                                             uint64_t, uint64_t) {
    return kv::kNotDone;
}
KV_EXPORT int KV_RawPreview(uint32_t, uint32_t, uint32_t, const char*, uint32_t, uint32_t, uint32_t, uint64_t,
                            uint32_t, uint32_t) {
    return kv::kNotDone;
}
KV_EXPORT int KV_RecoverFileFromPhysical(short, const char*, const kv::PartitionFileRecord*) { return kv::kNotDone; }
KV_EXPORT int RecoverFilePhysical(short, const char*, const kv::PartitionFileRecord*) { return kv::kNotDone; }
KV_EXPORT int KV_RecoverFileInplace(char, const char*, const char*, const char*, uint32_t, uint32_t, uint32_t,
                                    const char*, const char*, uint64_t, uint32_t, uint64_t, uint64_t,
                                    const char16_t*) {
    return kv::kNotDone;
}
KV_EXPORT int UndeleteFile(char, const char*, const char*, const char*, uint32_t, uint32_t, uint32_t, const char*,
                           const char*, uint64_t, uint32_t, uint64_t, uint64_t, const char16_t*) {
    return kv::kNotDone;
}
KV_EXPORT int KV_Recoverability(uint64_t, uint64_t, int, const char*, const char*) { return kv::kNotDone; }
KV_EXPORT int GetClusterChain(char, const char*, uint64_t*, uint32_t*, const char**) { return kv::kNotDone; }

// ---- Partitions ----

KV_EXPORT int GetPartitions(KvHwnd) { return kv::kNotDone; }
KV_EXPORT int ScanDiskForPartitions(int, KvHwnd) { return kv::kNotDone; }
KV_EXPORT int ScanDisk(int, uint64_t, int, int) { return kv::kNotDone; }

// ---- Images ----

KV_EXPORT int KV_CreateImage(char, const char*) { return kv::kNotDone; }
KV_EXPORT int CreateImage(char, const char*) { return kv::kNotDone; }
