// SHA-256 (FIPS 180-4) over bytes fed in pieces.
#include "ntfs/ntfs_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kv::ntfs {

namespace {

// The standard's 64 round constants; compress adds the one whose index matches the round.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Reads four bytes as one big-endian word, the order in which SHA-256 takes its message words on
// any host.
uint32_t be32At(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

// Starts from the standard's initial hash value; block_, filled_ and total_ start out empty
// through their member initialisers.
Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Folds one full 64-byte block into state_: the 16 message words are expanded to 64, run through
// 64 rounds on working copies, and the results are added back word by word, with every sum
// wrapping mod 2^32 as uint32_t does.
void Sha256::compress(const uint8_t* block) {
    std::array<uint32_t, 64> w;
    for (size_t i = 0; i < 16; ++i) w[i] = be32At(block + 4 * i);
    for (size_t i = 16; i < 64; ++i) {
        const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
        const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

// Tops up a partly filled block_, compresses whole blocks straight from the input without copying
// them, and keeps the tail. Example: with filled_ 60 and 70 bytes in, 4 bytes complete block_, 64
// are compressed from the input, and 2 are kept, so filled_ becomes 2.
void Sha256::update(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;  // an empty vector's data may be null, which memcpy must never be given
    total_ += bytes.size();
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    if (filled_ != 0) {
        const size_t take = std::min(left, block_.size() - filled_);
        std::memcpy(block_.data() + filled_, p, take);
        filled_ += take;
        p += take;
        left -= take;
        // The input ran out before the block filled; filled_ already counts what was copied.
        if (filled_ < block_.size()) return;
        compress(block_.data());
        filled_ = 0;
    }
    for (; left >= block_.size(); p += block_.size(), left -= block_.size()) compress(p);
    if (left != 0) std::memcpy(block_.data(), p, left);
    filled_ = left;
}

void Sha256::updateLe64(uint64_t value) {
    std::array<uint8_t, 8> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    update(bytes);
}

// filled_ is below 64 here, because update never leaves a full block behind, so the 0x80 byte
// always fits.
Sha256Digest Sha256::finish() {
    const uint64_t bits = total_ * 8;
    // The padding: one 1 bit, zeros up to 8 bytes short of a block's end, the length in bits big-endian.
    block_[filled_++] = 0x80;
    // Fewer than 8 bytes remain for the length, so the rest is zeroed and compressed and the
    // length goes into a fresh block. Example: filled_ 56 becomes 57 after the 0x80, which is more
    // than 56, so two blocks are needed; filled_ 55 becomes 56 and one block is enough.
    if (filled_ > block_.size() - 8) {
        std::memset(block_.data() + filled_, 0, block_.size() - filled_);
        compress(block_.data());
        filled_ = 0;
    }
    std::memset(block_.data() + filled_, 0, block_.size() - 8 - filled_);
    for (size_t i = 0; i < 8; ++i) block_[block_.size() - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(block_.data());
    Sha256Digest out;
    // Writes each state word out big-endian, which gives the 32-byte digest in the standard's
    // order.
    for (size_t i = 0; i < state_.size(); ++i)
        for (size_t j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    return out;
}

}  // namespace kv::ntfs
