#pragma once
// The largest single heap allocation made while a LargestAllocation is
// alive, on any thread, seen through the sanitizer runtime's allocation hook:
// a test shows that a reader refuses a file without allocating what its
// header claims. Without a sanitizer runtime there is no hook, and
// available() is false.

#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

class LargestAllocation {
public:
    LargestAllocation() {
        available_ = installed();
        largest().store(0);
        watching().store(true);
    }
    ~LargestAllocation() { watching().store(false); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    bool available() const { return available_; }
    // The bytes of the largest allocation since construction.
    size_t bytes() const { return largest().load(); }

private:
    static std::atomic<bool>& watching() {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<size_t>& largest() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static void onAllocation(const volatile void*, size_t size) {
        if (!watching().load(std::memory_order_relaxed)) {
            return;
        }
        size_t seen = largest().load(std::memory_order_relaxed);
        while (size > seen && !largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void*) {}
    // The runtime keeps a hook for the life of the process: installed once.
    static bool installed() {
        static const bool done = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                 __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
        return done;
    }

    bool available_ = false;
};
