// Shared by the recovery and preview tests: fsfat32.so bound as the engine binds it, and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "platform/library.h"
#include "plugin/fat/fat_image.h"
#include "test_host.h"

namespace kv::test {

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

// Bytes that differ from sector to sector, so a copy from the wrong place never matches by accident.
inline std::string patternBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class Fsfat32Exports : public ::testing::Test {
protected:
    void SetUp() override {
        library = platform::Library::load("fsfat32");
        ASSERT_NE(library, nullptr) << "fsfat32.so not found in the program folder";
    }
    template <typename Fn>
    Fn bind(const char* name) {
        Fn fn = library->get<Fn>(name);
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    std::unique_ptr<platform::Library> library;
    TempDir dir;
};

}  // namespace kv::test
