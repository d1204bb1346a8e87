// The rules of FAT short names that the plug-ins, the engine and the volume reader share: the attribute
// bits and the deleted mark, which entry is a volume label, the stand-in 0x05, the case marks of byte 12,
// the checksum long-name entries carry, where a long-name entry keeps its characters, which bytes may start
// a short name, and which names a walk takes for folders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

inline constexpr uint8_t kAttrVolumeId = 0x08;   // DIR_Attr
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrLongName = 0x0F;   // read-only, hidden, system and volume-id together
inline constexpr uint8_t kDeletedMark = 0xE5;    // DIR_Name[0] of a deleted entry

// Whether an entry with these attributes is the volume's label: the volume-id bit without the folder bit,
// and not a long-name entry (whose attribute carries the volume-id bit too).
inline bool isVolumeLabelAttribute(uint8_t attributes) {
    return attributes != kAttrLongName && (attributes & (kAttrVolumeId | kAttrDirectory)) == kAttrVolumeId;
}

// The first character of a stored short name: 0x05 stands in for a real 0xE5, which would mark the entry
// deleted.
inline uint8_t firstNameCharacter(uint8_t stored) { return stored == 0x05 ? kDeletedMark : stored; }

inline constexpr uint8_t kNtLowerBase = 0x08;
inline constexpr uint8_t kNtLowerExtension = 0x10;

// Lowers the marked parts of an 11-byte short name in place. Only ASCII letters have a case here; a
// first byte 0xE5 (deleted) or 0x05 (standing for 0xE5) is left as it is.
template <typename Byte>
void applyNtCase(Byte* name11, uint8_t ntCase) {
    const auto first = static_cast<uint8_t>(name11[0]);
    for (size_t i = (first == 0xE5 || first == 0x05) ? 1 : 0; i < 11; ++i) {
        const uint8_t mark = i < 8 ? kNtLowerBase : kNtLowerExtension;
        const auto c = static_cast<uint8_t>(name11[i]);
        if ((ntCase & mark) != 0 && c >= 'A' && c <= 'Z') name11[i] = static_cast<Byte>(c + 32);
    }
}

// The name an 11-byte short name shows, in OEM text (the caller turns it into UTF-8): the marked parts
// lowered, the base without its padding, then "." and the extension only where there is one ("README",
// never "README."), for a folder as for a file. A zero byte ends the name; a first byte 0xE5 (deleted)
// shows as '~', and 0x05 as the 0xE5 it stands for.
template <typename Byte>
std::string shortNameText(const Byte* name11, uint8_t ntCase = 0) {
    std::array<char, 11> cased{};
    for (size_t i = 0; i < cased.size(); ++i) cased[i] = static_cast<char>(name11[i]);
    applyNtCase(cased.data(), ntCase);
    const auto trimmed = [&](size_t from, size_t length) {
        size_t end = from;
        while (end < from + length && cased[end] != 0) ++end;
        const bool ended = end < from + length;
        while (end > from && cased[end - 1] == ' ') --end;
        return std::pair{std::string(cased.data() + from, end - from), ended};
    };
    auto [text, baseEnded] = trimmed(0, 8);
    if (!baseEnded)
        if (const std::string extension = trimmed(8, 3).first; !extension.empty()) text += "." + extension;
    if (!text.empty() && static_cast<uint8_t>(text[0]) == kDeletedMark) text[0] = '~';
    else if (!text.empty()) text[0] = static_cast<char>(firstNameCharacter(static_cast<uint8_t>(text[0])));
    return text;
}

// The checksum every long-name entry of a name carries (byte 13): over the 11 bytes of its short name.
template <typename Byte>
uint8_t shortNameChecksum(const Byte* name11) {
    uint8_t sum = 0;
    for (size_t i = 0; i < 11; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(name11[i]));
    return sum;
}

// Where the 13 UTF-16 units of a long-name entry lie in its 32 bytes.
inline constexpr std::array<size_t, 13> kLongNameUnitOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Whether a stored short name may start with `c`: not a control character (0x05 stands in for a real
// 0xE5), not the deleted mark, no lower-case letter and none of the characters short names forbid.
inline bool shortNameMayStartWith(uint8_t c) {
    if (c == 0x05) return true;
    if (c < 0x20 || c == 0xE5 || (c >= 'a' && c <= 'z')) return false;
    constexpr std::string_view kForbidden = " \"*+,./:;<=>?[\\]|";
    return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// Whether a stored short name may hold `c` after its first place: a blank (the padding), any byte from
// 0x80 on (0xE5 is a letter there), or what may start a name; never 0x05, which stands in only first.
inline bool shortNameMayHold(uint8_t c) { return c == ' ' || c == 0xE5 || (c != 0x05 && shortNameMayStartWith(c)); }

// Whether a walk enters a folder entry of this short name. A control character in its second place marks
// garbage, not a folder; a blank (a one-character name) and every byte from 0x80 on (accented letters of
// the OEM code page, as in "ÉTÉ") are a folder's.
template <typename Byte>
bool shortNameMayBeFolder(const Byte* name11) {
    return static_cast<uint8_t>(name11[1]) >= 0x20;
}

}  // namespace kv
