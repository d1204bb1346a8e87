// The bounded reader through which validators see a candidate's bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve/validator.h"
#include "kelvane/sectors.h"

namespace kv::carve {

// Offsets given to the reader count bytes from the start of `firstSector`, and nothing at or past
// `limitBytes` is handed out. A sector size of 0 makes Load and Peek return nothing.
ByteReader::ByteReader(SectorDevice& device, uint64_t firstSector, uint64_t limitBytes)
    : m_Device(device), m_uFirstSector(firstSector), m_uLimit(limitBytes), m_nSectorSize(device.SectorSize()) {}

// Moves the window to the sector holding `offset` (with 512-byte sectors, offset 1000 starts it at
// 512). It spans at most kWindowBytes, but never less than one sector, and never runs past the
// limit.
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
    // If the whole window can't be read, it is probed sector by sector. The limit drops to the
    // first sector that fails, so every later call stops there too.
    if (m_Device.Read(firstSector, m_Window) != 0) {
        // Find where the data really ends: every sector before the first unreadable one is good.
        uint64_t good = 0;
        while (good < sectors &&
               m_Device.Read(firstSector + good, std::span<uint8_t>(m_Window).subspan(good * sectorSize, sectorSize)) == 0)
            ++good;
        m_uLimit = std::min(m_uLimit, start + good * sectorSize);
    }
    // Trims the window to the limit, which may end part-way through a sector.
    m_nWindowBytes = static_cast<size_t>(std::min<uint64_t>(m_Window.size(), m_uLimit - std::min(m_uLimit, start)));
    // Returns false when the limit has dropped to or below `offset`.
    return offset < m_uWindowStart + m_nWindowBytes;
}

// Returns a span into the window, with no copy, so its bytes are replaced by the next Load. It can
// be shorter than `count` because it stops at the window's end.
std::span<const uint8_t> ByteReader::View(uint64_t offset, size_t count) {
    if (offset >= m_uLimit || count == 0) return {};
    if (offset < m_uWindowStart || offset >= m_uWindowStart + m_nWindowBytes) {
        if (!Load(offset)) return {};
    }
    const size_t at = static_cast<size_t>(offset - m_uWindowStart);
    const size_t handed = std::min(count, m_nWindowBytes - at);
    m_uHanded += handed;
    return std::span<const uint8_t>(m_Window).subspan(at, handed);
}

// Copies bytes without moving the window. They come from the window when it holds all of them,
// else from a temporary read of the sectors that cover them.
size_t ByteReader::Peek(uint64_t offset, std::span<uint8_t> out) {
    if (offset >= m_uLimit || out.empty() || m_nSectorSize == 0) return 0;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(out.size(), m_uLimit - offset));
    if (offset >= m_uWindowStart && offset - m_uWindowStart < m_nWindowBytes &&
        m_nWindowBytes - (offset - m_uWindowStart) >= wanted) {
        std::memcpy(out.data(), m_Window.data() + (offset - m_uWindowStart), wanted);
        m_uHanded += wanted;
        return wanted;
    }
    // A request larger than a window goes through Read, which does move the window.
    if (wanted > kWindowBytes) return Read(offset, out.first(wanted));
    const uint64_t sectorSize = m_nSectorSize;
    const uint64_t first = offset / sectorSize;
    const uint64_t sectors = sectorsFor(offset + wanted, sectorSize) - first;
    std::vector<uint8_t> held(sectors * sectorSize);
    size_t good = 0;
    const bool whole = m_Device.Read(m_uFirstSector + first, held) == 0;
    if (whole) good = held.size();
    // Reads sector by sector after a failed whole read, stopping at the first bad sector and
    // lowering the limit there.
    for (uint64_t s = 0; !whole && s < sectors; ++s) {
        if (m_Device.Read(m_uFirstSector + first + s, std::span<uint8_t>(held).subspan(s * sectorSize, sectorSize)) != 0) {
            m_uLimit = std::min(m_uLimit, (first + s) * sectorSize);
            break;
        }
        good = static_cast<size_t>((s + 1) * sectorSize);
    }
    // The byte within the first sector, for example 1000 - 512 = 488.
    const uint64_t at = offset - first * sectorSize;
    // This is zero when `offset` lies past the last good sector.
    const size_t copied = good > at ? static_cast<size_t>(std::min<uint64_t>(wanted, good - at)) : 0;
    std::memcpy(out.data(), held.data() + at, copied);
    m_uHanded += copied;
    return copied;
}

// Chains View pieces across window loads. The result comes up short when the limit or an
// unreadable sector is reached.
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
