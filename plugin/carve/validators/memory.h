// What the measures of one carve remember of the medium for the candidates after them: the engine keeps one
// CarveMemory for the whole carve, and every offset in it is the medium's (Candidate::mediumOffset plus the
// candidate's own). Each part is bounded, however much a medium offers; what does not fit is searched again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "carve/validator.h"

namespace kv::carve {

// The positions [from, to) of the medium a search has passed. The candidates come in the medium's order: a
// search from a start within the stretch goes on from its end, one from elsewhere starts it anew.
struct SearchedStretch {
    bool known = false;
    uint64_t from = 0;
    uint64_t to = 0;
    bool full = false;   // a find did not fit the memory: nothing past `to` is remembered
    // Begins the stretch at `start`; false when it starts anew (what was found in it is let go).
    bool MoveTo(uint64_t start) {
        if (known && start >= from && start <= to) {
            from = start;
            return true;
        }
        *this = SearchedStretch{true, start, start, false};
        return false;
    }
};

// The signed ZIP data descriptors in a stretch of the medium already searched: a descriptor at P whose size
// is s closes the stored entry whose data begins at P - s, so each is kept by that start (the first for each
// start, the only one a search from there would take). Starts before the stretch are let go: the candidates
// come in the order of the medium.
struct DescriptorMemory {
    SearchedStretch searched;
    std::unordered_map<uint64_t, uint64_t> closes32;   // data start -> descriptor, by its 32-bit size
    std::unordered_map<uint64_t, uint64_t> closes64;   // the same by its 64-bit size
    static constexpr size_t kMaxDescriptors = 1u << 18;
};

// The deflate stream inflated last to its end, in the places where one of its blocks begins on a whole byte
// (one at least every kSpacing bytes): the blocks from such a place on are the same blocks whatever stream
// reaches it, so a later stream that reaches one ends as this one did.
struct StreamMemory {
    bool known = false;
    uint8_t state = 0;           // how it ended (an Inflated value, validators/gzip.h)
    uint64_t end = 0;            // the byte after it, when it ended whole
    std::vector<uint64_t> blocks;   // increasing
    static constexpr uint64_t kSpacing = 4096;
    static constexpr size_t kMaxBlocks = 1u << 18;
};

// The places of one kind of mark in a stretch of the medium already searched, for searches that look at
// each mark again for every candidate (a ZIP's end record, which names the start it closes only through
// records before it). Marks before the stretch are let go: the candidates come in the order of the medium.
struct MarkMemory {
    SearchedStretch searched;
    std::vector<uint64_t> marks;   // increasing
    static constexpr size_t kMaxMarks = 1u << 16;
};

struct CarveMemory {
    DescriptorMemory descriptors;
    MarkMemory zipEnds;
    StreamMemory deflate;
};

}  // namespace kv::carve
