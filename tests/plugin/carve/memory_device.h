// A medium in memory for the carving tests: sectors of bytes, reads that fail on chosen sectors with
// chosen codes, and a count of the requests.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "carve/validator.h"

namespace kv::test {

class MemoryDevice : public carve::SectorDevice {
public:
    explicit MemoryDevice(std::vector<uint8_t> bytes, uint32_t sectorSize = 512)
        : m_Bytes(std::move(bytes)), m_nSectorSize(sectorSize) {
        m_Bytes.resize((m_Bytes.size() + sectorSize - 1) / sectorSize * sectorSize);
    }
    uint32_t SectorSize() const override { return m_nSectorSize; }
    int Read(uint64_t sector, std::span<uint8_t> out) override {
        ++reads;
        const uint64_t count = out.size() / m_nSectorSize;
        if (onRead) onRead(sector, count);
        bytesRead += out.size();
        for (uint64_t s = sector; s < sector + count; ++s)
            if (const auto failing = failures.find(s); failing != failures.end()) return failing->second;
        const uint64_t offset = sector * m_nSectorSize;
        if (offset > m_Bytes.size() || out.size() > m_Bytes.size() - offset) return 23;
        std::memcpy(out.data(), m_Bytes.data() + offset, out.size());
        return 0;
    }
    std::optional<uint64_t> MediumBytes() const override { return mediumBytes; }
    uint64_t Sectors() const { return m_Bytes.size() / m_nSectorSize; }
    std::vector<uint8_t>& bytes() { return m_Bytes; }
    // Puts `data` at `sector`, growing the medium as needed.
    void Place(uint64_t sector, const std::vector<uint8_t>& data) {
        const uint64_t offset = sector * m_nSectorSize;
        const uint64_t end = (offset + data.size() + m_nSectorSize - 1) / m_nSectorSize * m_nSectorSize;
        if (m_Bytes.size() < end) m_Bytes.resize(end);
        std::copy(data.begin(), data.end(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    std::map<uint64_t, int> failures;   // sector -> error code of every read that includes it
    int reads = 0;
    uint64_t bytesRead = 0;
    std::optional<uint64_t> mediumBytes;   // an image whose size is not whole sectors
    std::function<void(uint64_t sector, uint64_t count)> onRead;   // sees each request before it is served

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_nSectorSize;
};

// A file's bytes in one read (nothing when it cannot be opened).
inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The shared sample files: beside the checkout, or beside the folder of worktrees that holds it.
inline std::string samplesDir() {
    std::vector<std::string> candidates;
    if (const char* dir = std::getenv("KV_SAMPLES_DIR")) candidates.emplace_back(dir);
    for (const std::string& source : {std::string(KV_CARVE_SOURCE_DIR), std::string(std::getenv("KV_SOURCE_DIR") ? std::getenv("KV_SOURCE_DIR") : "")}) {
        if (source.empty()) continue;
        candidates.push_back(source + "/../shared/fixtures/samples");
        candidates.push_back(source + "/../../shared/fixtures/samples");
    }
    for (const std::string& candidate : candidates)
        if (std::filesystem::is_directory(candidate)) return candidate;
    return "";
}

}  // namespace kv::test
