// Where a plug-in's sectors come from (a drive letter, an image file or a physical disk) and the sector
// cache over it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvane/blockrw.h"
#include "kelvane/codes.h"

namespace kv::frame {

// One stretch of a file on its medium: sectors from firstSector on.
struct SectorRun {
    uint64_t firstSector = 0;
    uint64_t sectorCount = 0;
};

// A medium opened through blockrw. The handle is owned: closing happens in Close() or on destruction, so
// a source that is replaced never leaks its handle. Sector numbers are the volume's; a physical-disk
// source made for a partition adds the partition's first sector (512-byte LBA) to every transfer, so the
// volume's sector 0 is the partition's boot sector, not the disk's MBR.
class CDiskSource {
public:
    CDiskSource() = default;  // no mode: every transfer fails without I/O
    explicit CDiskSource(char driveLetter);
    explicit CDiskSource(std::string imagePath);
    CDiskSource(int diskNumber, uint64_t partitionStartLba);
    virtual ~CDiskSource();
    CDiskSource(const CDiskSource&) = delete;
    CDiskSource& operator=(const CDiskSource&) = delete;

    virtual int Open();
    virtual int Close();  // 0 also when nothing was open
    virtual bool IsOpen() const { return m_hDevice != 0; }
    // Reads out.size() bytes (whole sectors) starting at `sector`. The transfer never exceeds `out`.
    virtual int ReadRun(uint64_t sector, std::span<uint8_t> out);
    // Writes one sector. A physical disk is never written: it answers 0 and changes nothing.
    virtual int WriteSector(uint64_t sector, std::span<const uint8_t> data, uint16_t writeKind);
    // How many of the volume's sectors the medium holds, from the volume's sector 0 on (a last sector the
    // medium holds only in part counts: it reads with its missing bytes as zeros). Empty when the size is
    // not known; a read past the sectors counted here fails.
    virtual std::optional<uint64_t> MediumSectors() const;
    // The medium's size in bytes from the volume's sector 0 on (its last sector may hold fewer than a whole
    // sector's bytes); empty when the size is not known.
    virtual std::optional<uint64_t> MediumBytes() const;

    // Sets the volume's sector size here and as blockrw's process-wide size; 0 or 87 for a size blockrw
    // does not take.
    int SetSectorSize(uint32_t size);
    uint32_t SectorSize() const { return m_nSectorSize != 0 ? m_nSectorSize : 512; }

    int16_t Mode() const { return m_nMode; }
    char DriveLetter() const { return m_cLetter; }
    const std::string& ImagePath() const { return m_csPath; }
    int DiskNumber() const { return m_nDiskNumber; }
    uint64_t StartSector() const { return m_uStartSector; }

protected:
    uint32_t m_nSectorSize = 0;     // set once the boot sector is known
    int16_t m_nMode = -1;           // AccessMode, or -1 for none
    int m_nDiskNumber = 0;
    uint64_t m_uStartSector = 0;    // partition's first sector on the disk (512-byte LBA)
    KvHandle m_hDevice = 0;
    char m_cLetter = 'A';
    std::string m_csPath;
};

// A cache of one run of sectors over a shared disk source. The buffer is either exactly the run that
// `m_uCachedSector` names or marked empty: a failed read empties it, so stale or partial bytes are never
// served.
class CSectorBuffer {
public:
    explicit CSectorBuffer(std::shared_ptr<CDiskSource> source, uint32_t bufferSize = 512);
    virtual ~CSectorBuffer() = default;
    CSectorBuffer(const CSectorBuffer&) = delete;
    CSectorBuffer& operator=(const CSectorBuffer&) = delete;

    // Makes the buffer hold the run that starts at `sector`; no I/O when it already does.
    int Read(uint64_t sector);
    // Serves `byteCount` bytes at `byteOffset` within sector `sector` from the held run, reading the run
    // that starts at `sector` when they are not held. byteCount must fit the buffer.
    int Fetch(uint64_t sector, uint32_t byteOffset, uint32_t byteCount, std::span<const uint8_t>& out);
    // Writes the buffer's first sector at `sector` and forgets the held run.
    int Write(uint64_t sector, uint16_t writeKind);

    // The buffer becomes one sector of `size` zero bytes, and the source and blockrw take the size.
    int SetSectorSize(uint32_t size);
    // The buffer becomes `size` zero bytes (a run of several sectors); the sector size is not touched.
    int SetBufferSize(uint32_t size);
    void Invalidate() { m_bCached = false; }

    std::span<uint8_t> Data() { return m_Buffer; }
    uint32_t BufferSize() const { return static_cast<uint32_t>(m_Buffer.size()); }
    bool HasCached() const { return m_bCached; }
    uint64_t CachedSector() const { return m_uCachedSector; }
    CDiskSource& Source() { return *m_pSource; }
    const std::shared_ptr<CDiskSource>& SharedSource() const { return m_pSource; }

    // The largest run a cache holds; a medium never chooses more.
    static constexpr uint32_t kMaxBufferSize = 4u << 20;

private:
    std::shared_ptr<CDiskSource> m_pSource;
    std::vector<uint8_t> m_Buffer;
    uint64_t m_uCachedSector = 0;
    bool m_bCached = false;
};

// The presence test of a physical disk: its device table entry resolves and opens for reading.
bool IsPhysicalDiskPresent(int diskNumber);

}  // namespace kv::frame
