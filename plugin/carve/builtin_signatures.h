// The built-in start tests: a fixed, ordered list of byte tests that recognise file starts the database
// does not name. The list is data; the two engines try it in orders of their own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kv::carve {

// Which order a scan tries the tests in. The NTFS order also names PNG, ZIP, MRW and RAF starts with
// lower-case codes (png, zip, mrw, raf), which its own validator rows measure.
enum class BuiltinOrder : uint8_t { Drive, PhysicalDisk, Ntfs };

// The sectors after the one being examined, for the tests that look further (compound files).
class FollowingSectors {
public:
    virtual ~FollowingSectors() = default;
    // The sector `ahead` sectors after the examined one: 0, or a Windows error code.
    virtual int Read(unsigned ahead, std::span<const uint8_t>& out) = 0;
};

struct BuiltinMatch {
    std::string_view code;   // empty: no test passed
    int readError = 0;       // a following sector could not be read (a compound file is then OFF)
};

// The tests indexed by a sector's first byte, in one order; built once per scan.
class BuiltinIndex {
public:
    explicit BuiltinIndex(BuiltinOrder order);
    // The first test, in this index's order, that the sector passes.
    BuiltinMatch Match(std::span<const uint8_t> sector, FollowingSectors& following) const;
    // The tests in order, as type codes (for tests).
    std::vector<std::string_view> Codes() const;

private:
    std::string_view CodeOf(uint8_t number) const;

    bool m_bLowerCaseRaws = false;
    std::vector<uint8_t> m_Order;                     // test numbers in order
    std::array<std::vector<uint8_t>, 256> m_ByFirst;  // test numbers a first byte may pass, in order
};

// The compound-file family's classification from the sectors two and three after its start.
std::string_view classifyCompoundFile(std::span<const uint8_t> secondAfter, FollowingSectors& following, int& readError);

}  // namespace kv::carve
