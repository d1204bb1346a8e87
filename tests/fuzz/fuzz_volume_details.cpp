// Boot sectors, FSInfo sectors and the label records of FAT, exFAT and NTFS of any content: the volume
// reader never reads outside the bytes, never claims more free clusters than the volume has, and a label is
// at most 32 characters with no control character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "volume_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    kv::volume::VolumeDetails details = kv::volume::parseBootSector(bytes.first(std::min<size_t>(size, 4096))).details;
    if (details.fsType == 0 && !details.fsName.empty()) std::abort();
    if (size > 512) kv::volume::applyFsInfo(details, bytes.subspan(512));
    if (details.freeClusters && *details.freeClusters > details.totalClusters) std::abort();

    const auto checkLabel = [](const std::string& label) {
        size_t characters = 0;
        for (const char c : label) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
        if (characters > kv::volume::kMaxLabelChars) std::abort();
    };
    checkLabel(details.label);
    checkLabel(kv::volume::fatLabelEntry(bytes).value_or(std::string()));
    checkLabel(kv::volume::exfatLabelEntry(bytes).value_or(std::string()));
    std::vector<uint8_t> record(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size - size % 512));
    checkLabel(kv::volume::ntfsVolumeName(record));

    // The whole read over the bytes as a volume: hostile places, chains and records stay inside it.
    const kv::volume::VolumeDetails read = kv::volume::readDetails([bytes](uint64_t byteOffset, std::span<uint8_t> out) {
        if (byteOffset > bytes.size() || out.size() > bytes.size() - byteOffset) return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(byteOffset), out.size(), out.begin());
        return true;
    });
    checkLabel(read.label);
    if (read.freeClusters && *read.freeClusters > read.totalClusters) std::abort();
    return 0;
}
