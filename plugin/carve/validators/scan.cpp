// Forward pattern search over a candidate, one reader window at a time.
#include "carve/validators/scan.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace kv::carve {

std::optional<uint64_t> findPattern(ByteReader& bytes, uint64_t from, uint64_t end, std::string_view pattern) {
    if (pattern.empty()) return std::nullopt;
    end = std::min(end, bytes.Limit());
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    // Each piece overlaps the previous by the pattern's length less one, so a straddling match is whole in one.
    std::vector<char> piece;
    for (uint64_t at = from; at < end && end - at >= pattern.size();) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(end - at, ByteReader::kWindowBytes));
        piece.resize(want);
        piece.resize(bytes.Read(at, std::span<uint8_t>(reinterpret_cast<uint8_t*>(piece.data()), piece.size())));
        if (piece.size() < pattern.size()) return std::nullopt;
        const auto hit = std::search(piece.begin(), piece.end(), searcher);
        if (hit != piece.end()) return at + static_cast<uint64_t>(hit - piece.begin());
        at += piece.size() - (pattern.size() - 1);
    }
    return std::nullopt;
}

}  // namespace kv::carve
