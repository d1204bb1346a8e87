// Disk sources over blockrw and the run cache over a source.
#include "frame/disk_source.h"

#include <algorithm>
#include <optional>

#include "kelvane/sectors.h"
#include "platform/devices.h"
#include "platform/rawio.h"

namespace kv::frame {

CDiskSource::CDiskSource(char driveLetter) : m_nMode(kAccessDrive), m_cLetter(driveLetter) {}

CDiskSource::CDiskSource(std::string imagePath) : m_nMode(kAccessImage), m_cLetter(0), m_csPath(std::move(imagePath)) {}

CDiskSource::CDiskSource(int diskNumber, uint64_t partitionStartLba)
    : m_nMode(kAccessPhysical), m_nDiskNumber(diskNumber), m_uStartSector(partitionStartLba), m_cLetter(0) {}

CDiskSource::~CDiskSource() { CDiskSource::Close(); }

int CDiskSource::Open() {
    if (m_hDevice != 0) Close();  // reopening never leaks the earlier handle
    switch (m_nMode) {
    case kAccessDrive:
        return OpenDriveRaw(m_cLetter, &m_hDevice);
    case kAccessImage:
        return OpenImage(m_csPath.c_str(), &m_hDevice);
    case kAccessPhysical:
        return OpenDiscRaw(static_cast<uint8_t>(m_nDiskNumber & 0xFF), &m_hDevice);
    default:
        return kInvalidParameter;
    }
}

int CDiskSource::Close() {
    if (m_hDevice == 0) return 0;
    int result = 0;
    switch (m_nMode) {
    case kAccessDrive:
        result = CloseDriveRaw(m_hDevice);
        break;
    case kAccessImage:
        result = CloseImage(m_hDevice) != 0 ? 0 : 1;  // CloseImage answers nonzero on success
        break;
    case kAccessPhysical:
        result = CloseDiscRaw(m_hDevice);
        break;
    default:
        break;
    }
    m_hDevice = 0;
    return result;
}

int CDiskSource::ReadRun(uint64_t sector, std::span<uint8_t> out) {
    if (m_hDevice == 0 || m_nMode < 0) return kInvalidParameter;
    if (out.empty()) return 0;
    // blockrw turns sector numbers into byte offsets with its process-wide size, which another volume
    // may have changed since ours was parsed (or, before our boot sector is known, left at other than 512).
    const uint32_t sectorSize = SectorSize();
    if (GetSectorSize() != static_cast<int>(sectorSize)) ::SetSectorSize(static_cast<int>(sectorSize));
    if (out.size() > CSectorBuffer::kMaxBufferSize) return kInvalidParameter;
    const uint32_t byteCount = static_cast<uint32_t>(out.size());
    // A run with sectors past the end of the medium (an image cut short) would come back padded with
    // zeros as if they had been read: a copy-out would put those zeros in the file, a walk would take
    // them for entries. It is a failed read, as one that starts past the end is.
    // A partition's start is counted in 512-byte sectors; it must fall on a volume sector.
    const uint64_t startBytes = m_uStartSector * kRawSectorSize;
    if (m_nMode == kAccessPhysical && (startBytes % sectorSize != 0 || byteCount % sectorSize != 0))
        return kInvalidParameter;
    const uint64_t sectorsAsked = sectorsFor(byteCount, sectorSize);
    if (const std::optional<uint64_t> there = MediumSectors(); there && (sector >= *there || sectorsAsked > *there - sector))
        return kErrorCrc;
    switch (m_nMode) {
    case kAccessDrive:
    case kAccessImage:
        return ReadSector_Ext(m_hDevice, sector, out.data(), byteCount);
    case kAccessPhysical:
        return ReadPhysicalSector(m_hDevice, sector + startBytes / sectorSize, out.data(), byteCount / sectorSize, out.size());
    default:
        return kInvalidParameter;
    }
}

std::optional<uint64_t> CDiskSource::MediumBytes() const {
    if (m_hDevice == 0 || m_nMode < 0) return std::nullopt;
    const uint64_t mediumBytes = GetMediumSize(m_hDevice);
    if (mediumBytes == 0) return std::nullopt;
    if (m_nMode != kAccessPhysical) return mediumBytes;
    const uint64_t startBytes = m_uStartSector * kRawSectorSize;
    return mediumBytes > startBytes ? mediumBytes - startBytes : 0;
}

std::optional<uint64_t> CDiskSource::MediumSectors() const {
    if (m_hDevice == 0 || m_nMode < 0) return std::nullopt;
    const uint64_t mediumBytes = GetMediumSize(m_hDevice);
    if (mediumBytes == 0) return std::nullopt;  // size unknown: blockrw bounds a read itself
    const uint32_t sectorSize = SectorSize();
    // Only the last sector of an image whose size is not whole sectors may be short.
    const uint64_t sectorsThere = sectorsFor(mediumBytes, sectorSize);
    if (m_nMode != kAccessPhysical) return sectorsThere;
    // A partition's volume begins at its first sector (512-byte LBA) on the disk.
    const uint64_t startSectors = m_uStartSector * kRawSectorSize / sectorSize;
    return sectorsThere > startSectors ? sectorsThere - startSectors : 0;
}

int CDiskSource::WriteSector(uint64_t sector, std::span<const uint8_t> data, uint16_t writeKind) {
    if (m_hDevice == 0 || m_nMode < 0) return kInvalidParameter;
    if (GetSectorSize() != static_cast<int>(SectorSize())) ::SetSectorSize(static_cast<int>(SectorSize()));
    if (data.size() < SectorSize()) return kInvalidParameter;
    switch (m_nMode) {
    case kAccessDrive:
        return ::WriteSector(m_hDevice, sector, data.data(), data.size(), writeKind);
    case kAccessImage:
        return WriteSectorImage(m_hDevice, sector, data.data(), data.size());
    case kAccessPhysical:
        return 0;  // a physical disk is only ever read
    default:
        return kInvalidParameter;
    }
}

int CDiskSource::SetSectorSize(uint32_t size) {
    if (size != 512 && size != 1024 && size != 2048 && size != 4096) return kInvalidParameter;
    m_nSectorSize = size;
    ::SetSectorSize(static_cast<int>(size));
    return 0;
}

CSectorBuffer::CSectorBuffer(std::shared_ptr<CDiskSource> source, uint32_t bufferSize)
    : m_pSource(std::move(source)), m_Buffer(std::clamp<uint32_t>(bufferSize, 1, kMaxBufferSize), 0) {}

int CSectorBuffer::Read(uint64_t sector) {
    if (m_bCached && m_uCachedSector == sector) return 0;
    m_bCached = false;
    const int result = m_pSource->ReadRun(sector, m_Buffer);
    if (result != 0) return result;
    m_uCachedSector = sector;
    m_bCached = true;
    return 0;
}

int CSectorBuffer::Fetch(uint64_t sector, uint32_t byteOffset, uint32_t byteCount, std::span<const uint8_t>& out) {
    const uint64_t sectorSize = m_pSource->SectorSize();
    if (byteCount > m_Buffer.size() || byteOffset > m_Buffer.size() - byteCount) return kInvalidParameter;
    if (m_bCached && sector >= m_uCachedSector) {
        const uint64_t sectorsHeld = m_Buffer.size() / sectorSize;
        const uint64_t index = sector - m_uCachedSector;
        if (index < sectorsHeld) {
            const uint64_t position = index * sectorSize + byteOffset;
            if (position <= m_Buffer.size() - byteCount) {
                out = std::span<const uint8_t>(m_Buffer).subspan(position, byteCount);
                return 0;
            }
        }
    }
    m_bCached = false;
    const int result = Read(sector);
    if (result != 0) return result;
    out = std::span<const uint8_t>(m_Buffer).subspan(byteOffset, byteCount);
    return 0;
}

int CSectorBuffer::Write(uint64_t sector, uint16_t writeKind) {
    m_bCached = false;
    return m_pSource->WriteSector(sector, std::span<const uint8_t>(m_Buffer).first(std::min<size_t>(m_Buffer.size(), m_pSource->SectorSize())), writeKind);
}

int CSectorBuffer::SetSectorSize(uint32_t size) {
    const int result = m_pSource->SetSectorSize(size);
    if (result != 0) return result;
    m_Buffer.assign(size, 0);
    m_bCached = false;
    return 0;
}

int CSectorBuffer::SetBufferSize(uint32_t size) {
    if (size == 0 || size > kMaxBufferSize) return kInvalidParameter;
    m_Buffer.assign(size, 0);
    m_bCached = false;
    return 0;
}

bool IsPhysicalDiskPresent(int diskNumber) {
    const auto entry = platform::resolveDisk(diskNumber);
    if (!entry) return false;
    platform::RawDevice device;
    return device.open(entry->path, platform::RawDevice::Access::Read) == 0;
}

}  // namespace kv::frame
