// Boot sectors, FSInfo sectors and the places of a volume's label of any content: the drive page's details
// never read outside the bytes, never claim more free clusters than the volume has, and a label is at most
// 32 characters with no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "forms/volume_details.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    kv::gui::VolumeDetails details = kv::gui::parseBootSector(bytes.first(std::min<size_t>(size, 4096)));
    if (details.fsType == 0 && !details.fsName.empty()) std::abort();
    if (size > 512) kv::gui::applyFsInfo(details, bytes.subspan(512));
    if (details.freeClusters && *details.freeClusters > details.totalClusters) std::abort();

    const auto checkLabel = [](const std::string& label) {
        size_t characters = 0;
        for (const char c : label) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
        if (characters > kv::gui::kMaxLabelChars) std::abort();
    };
    checkLabel(details.label);
    checkLabel(kv::gui::fatLabelEntry(bytes).value_or(std::string()));
    checkLabel(kv::gui::exfatLabelEntry(bytes).value_or(std::string()));
    std::vector<uint8_t> record(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size - size % 512));
    checkLabel(kv::gui::ntfsVolumeName(record));
    return 0;
}
