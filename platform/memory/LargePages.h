#pragma once
// Large pages for large blocks of memory. Each page of fresh memory costs a
// fault on its first touch, and a block of hundreds of megabytes (a decoded
// image) has tens of thousands of 4 KiB pages: backed by 2 MiB pages where
// the system gives them (transparent huge pages on request), it faults far
// less often.

#include <cstddef>

namespace platform {

// Blocks from this size on are worth the advice.
inline constexpr size_t kLargePageBlockBytes = size_t(32) << 20;

// Asks for large pages under the whole pages of [memory, memory + size) when
// size is at least kLargePageBlockBytes, before the block is first written;
// the contents stay as they are. True when the system took the advice, false
// for a smaller block or a system without large pages (which changes nothing).
bool adviseLargePages(void* memory, size_t size);

} // namespace platform
