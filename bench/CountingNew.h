#pragma once
// Replaces the global operator new and delete of one benchmark program with
// versions that count the calls of operator new in `heapAllocations`. Include
// it in one source file of the program only: the replacements are ordinary
// definitions.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> heapAllocations{0};

// Kept out of line: inlined into a caller, GCC 12 pairs the free below with
// the caller's new expression and warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
