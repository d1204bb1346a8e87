// A stand-in picconv for the preview tests: it reports the size of the copy it was handed as the maker
// text ("size=N") and answers 4242, so a test sees exactly what the preview copied.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelvane/export.h"

KV_EXPORT int SampleFunction(const char* path, uint8_t* imageInfo) {
    struct stat st {};
    if (path == nullptr || imageInfo == nullptr || stat(path, &st) != 0) return 0;
    std::memset(imageInfo, 0, 260);
    std::snprintf(reinterpret_cast<char*>(imageInfo + 8), 75, "size=%lld", static_cast<long long>(st.st_size));
    // A model text without its terminating zero: the reader must stop at the field's width.
    std::memset(imageInfo + 83, 'M', 75);
    return 4242;
}
