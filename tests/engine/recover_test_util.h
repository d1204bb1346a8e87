// Helpers of the recovery and partition tests: tools that make disk images, a program folder of chosen
// libraries, the device table pointed at images, and a handle on a scripted plug-in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "test_host.h"
#include "kelvane/records.h"
#include "platform/library.h"

namespace kv::test {

namespace fs = std::filesystem;

inline bool haveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell line of the test's own making (tool names and temporary paths only).
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline void writeAt(const fs::path& file, uint64_t byteOffset, const std::vector<uint8_t>& bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(byteOffset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readAt(const fs::path& file, uint64_t byteOffset, size_t size) {
    std::ifstream f(file, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(byteOffset));
    std::vector<uint8_t> bytes(size);
    f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(f.gcount()));
    return bytes;
}

inline std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A program folder holding links to the scripted plug-ins named (fsfat12, fsfat16, fsfat32, fsntfs) and,
// unless left out, the real blockrw.
class RecoverPrograms {
public:
    explicit RecoverPrograms(const std::vector<std::string>& plugIns = {}, bool withBlockRw = true)
        : folder_("kv_recover_programs" + std::to_string(++serial())) {
        for (const std::string& name : plugIns)
            fs::create_symlink(fakeFolder("recover") + "/" + name + ".so", folder_.path() / (name + ".so"));
        if (withBlockRw) fs::create_symlink(std::string(KV_BIN_DIR) + "/blockrw.so", folder_.path() / "blockrw.so");
        program_ = std::make_unique<ProgramFolder>(folder_.path().string());
    }
    const fs::path& path() const { return folder_.path(); }

private:
    static int& serial() {
        static int n = 0;
        return n;
    }
    TempFolder folder_;
    std::unique_ptr<ProgramFolder> program_;
};

// The scripted plug-in module of programs/recover: the very instance the engine loads.
class ScriptedPlugIn {
public:
    explicit ScriptedPlugIn(const std::string& name)
        : library_(platform::Library::loadPath(fakeFolder("recover") + "/" + name + ".so")) {
        reset_ = library_->get<void (*)()>("FakeRecoverReset");
        answer_ = library_->get<void (*)(const char*, int)>("FakeRecoverAnswer");
        log_ = library_->get<const char* (*)()>("FakeRecoverLog");
        addReport_ = library_->get<void (*)(const PartitionFileRecord*)>("FakeRecoverAddReport");
        reset_();
    }
    ~ScriptedPlugIn() { reset_(); }
    void answer(const char* exportName, int value) { answer_(exportName, value); }
    std::string log() const { return log_(); }
    void addReport(const PartitionFileRecord& record) { addReport_(&record); }

private:
    std::unique_ptr<platform::Library> library_;
    void (*reset_)() = nullptr;
    void (*answer_)(const char*, int) = nullptr;
    const char* (*log_)() = nullptr;
    void (*addReport_)(const PartitionFileRecord*) = nullptr;
};

// A FAT16 or NTFS boot sector by hand: enough for the classifier (sector 0 of a volume image).
inline std::vector<uint8_t> bootSector(bool ntfs) {
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    std::memcpy(s.data() + 3, ntfs ? "NTFS    " : "MSDOS5.0", 8);
    s[11] = 0x00;  // 512 bytes per sector
    s[12] = 0x02;
    s[13] = 4;     // sectors per cluster
    s[14] = 1;     // reserved
    s[16] = ntfs ? 0 : 2;
    s[17] = ntfs ? 0 : 0x00;  // 512 root entries (0x0200)
    s[18] = ntfs ? 0 : 0x02;
    const auto total = le32(100000);
    std::copy(total.begin(), total.end(), s.begin() + (ntfs ? 40 : 32));
    if (!ntfs) s[22] = 100;   // sectors per FAT
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

inline void writeFile(const fs::path& file, const std::vector<uint8_t>& bytes, uint64_t sizeBytes = 0) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    if (sizeBytes > bytes.size()) fs::resize_file(file, sizeBytes);
}

}  // namespace kv::test
