// Where the picture tests find the shared sample files: KV_SAMPLES_DIR, else the shared fixtures.
#pragma once

#include <cstdlib>
#include <string>

namespace kv::test {

inline std::string samples() {
    const char* dir = std::getenv("KV_SAMPLES_DIR");
    return dir != nullptr ? dir : "/work/shared/fixtures/samples";
}

}  // namespace kv::test
