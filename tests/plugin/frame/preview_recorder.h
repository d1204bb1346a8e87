// What a raw preview hands its callback: how often it was called and the last block, for the preview tests of
// every plug-in.
#pragma once

#include "kelvane/records.h"

namespace kv::test {

struct Previews {
    static inline int calls = 0;
    static inline PreviewResult last;
    static void callback(PreviewResult* result) {
        ++calls;
        last = *result;
    }
};

}  // namespace kv::test
