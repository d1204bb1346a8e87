// The fuzzers' medium for the carving library: the input's bytes as 512-byte sectors, a read past them fails.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "carve/validator.h"

namespace kv::fuzz {

class CarveMedium : public kv::carve::SectorDevice {
public:
    explicit CarveMedium(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    uint32_t SectorSize() const override { return 512; }
    int Read(uint64_t sector, std::span<uint8_t> out) override {
        if (sector > m_Bytes.size() / 512 || out.size() > m_Bytes.size() - sector * 512) return 23;
        std::memcpy(out.data(), m_Bytes.data() + sector * 512, out.size());
        return 0;
    }

private:
    std::vector<uint8_t> m_Bytes;
};

}  // namespace kv::fuzz
