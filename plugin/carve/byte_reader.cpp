// The bounded reader through which validators see a candidate's bytes.
#include <algorithm>
#include <cstring>

#include "carve/validator.h"
#include "kelvane/sectors.h"

namespace kv::carve {

ByteReader::ByteReader(SectorDevice& device, uint64_t firstSector, uint64_t limitBytes)
    : m_Device(device), m_uFirstSector(firstSector), m_uLimit(limitBytes), m_nSectorSize(device.SectorSize()) {}

bool ByteReader::Load(uint64_t offset) {
    if (offset >= m_uLimit || m_nSectorSize == 0) return false;
    const uint64_t sectorSize = m_nSectorSize;
    const uint64_t start = offset / sectorSize * sectorSize;
    const uint64_t windowSectors = std::max<uint64_t>(1, kWindowBytes / sectorSize);
    const uint64_t sectorsLeft = sectorsFor(m_uLimit - start, sectorSize);
    const uint64_t sectors = std::min(windowSectors, sectorsLeft);
    m_Window.resize(sectors * sectorSize);
    m_uWindowStart = start;
    m_nWindowBytes = 0;
    const uint64_t firstSector = m_uFirstSector + start / sectorSize;
    if (m_Device.Read(firstSector, m_Window) != 0) {
        // Find where the data really ends: every sector before the first unreadable one is good.
        uint64_t good = 0;
        while (good < sectors &&
               m_Device.Read(firstSector + good, std::span<uint8_t>(m_Window).subspan(good * sectorSize, sectorSize)) == 0)
            ++good;
        m_uLimit = std::min(m_uLimit, start + good * sectorSize);
    }
    m_nWindowBytes = static_cast<size_t>(std::min<uint64_t>(m_Window.size(), m_uLimit - std::min(m_uLimit, start)));
    return offset < m_uWindowStart + m_nWindowBytes;
}

std::span<const uint8_t> ByteReader::View(uint64_t offset, size_t count) {
    if (offset >= m_uLimit || count == 0) return {};
    if (offset < m_uWindowStart || offset >= m_uWindowStart + m_nWindowBytes) {
        if (!Load(offset)) return {};
    }
    const size_t at = static_cast<size_t>(offset - m_uWindowStart);
    return std::span<const uint8_t>(m_Window).subspan(at, std::min(count, m_nWindowBytes - at));
}

size_t ByteReader::Read(uint64_t offset, std::span<uint8_t> out) {
    size_t copied = 0;
    while (copied < out.size()) {
        const std::span<const uint8_t> piece = View(offset + copied, out.size() - copied);
        if (piece.empty()) break;
        std::memcpy(out.data() + copied, piece.data(), piece.size());
        copied += piece.size();
    }
    return copied;
}

}  // namespace kv::carve
