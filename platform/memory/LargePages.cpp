#include "platform/memory/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

bool adviseLargePages(void* memory, size_t size) {
    if (memory == nullptr || size < kLargePageBlockBytes) {
        return false;
    }
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t end = (begin + size) / page * page;
    if (end <= first) {
        return false;
    }
    return ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
}

} // namespace platform
