#pragma once
// The largest single heap allocation made while a LargestAllocation is
// alive, on any thread, seen through the sanitizer runtime's allocation hook:
// a test shows that a reader refuses a file without allocating what its
// header claims. It also follows the bytes allocated and not yet freed, so
// that a test can bound a reader's peak beside the texture it keeps. Without
// a sanitizer runtime there is no hook, and available() is false.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));

class LargestAllocation {
public:
    LargestAllocation() {
        available_ = installed();
        largest().store(0);
        live().store(0);
        peak().store(0);
        watching().store(true);
    }
    ~LargestAllocation() { watching().store(false); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    bool available() const { return available_; }
    // The bytes of the largest allocation since construction.
    size_t bytes() const { return largest().load(); }
    // The most bytes that were allocated since construction and not freed
    // at one time; blocks allocated before construction and freed during it
    // count as less, never as more.
    size_t peakBytes() const { return size_t(std::max<int64_t>(peak().load(), 0)); }

private:
    static std::atomic<bool>& watching() {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<size_t>& largest() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static std::atomic<int64_t>& live() {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static std::atomic<int64_t>& peak() {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static void onAllocation(const volatile void*, size_t size) {
        if (!watching().load(std::memory_order_relaxed)) {
            return;
        }
        const int64_t now = live().fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
        int64_t high = peak().load(std::memory_order_relaxed);
        while (now > high && !peak().compare_exchange_weak(high, now, std::memory_order_relaxed)) {
        }
        size_t seen = largest().load(std::memory_order_relaxed);
        while (size > seen && !largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    // The runtime calls the hook before the block is released, while its size is known.
    static void onFree(const volatile void* pointer) {
        if (pointer != nullptr && watching().load(std::memory_order_relaxed) &&
            __sanitizer_get_allocated_size != nullptr) {
            live().fetch_sub(int64_t(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
        }
    }
    // The runtime keeps a hook for the life of the process: installed once.
    static bool installed() {
        static const bool done = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                 __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
        return done;
    }

    bool available_ = false;
};
