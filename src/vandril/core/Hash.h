#pragma once
// MurmurHash3 x64 128 with the suite's fixed seed. Every hashed name folds the
// two halves into one 64-bit value (out[0] ^ out[1]).

#include <cstdint>
#include <string_view>

inline constexpr uint32_t kMurmurSeed = 0x8000076b;

// Hashes `length` bytes at `data` (null is fine when length is 0) into out[0], out[1].
void murmurHash3_x64_128(const void* data, int length, uint64_t out[2]);

// The folded 64-bit hash of a text: the first half xor the second.
uint64_t hashString(std::string_view text);
