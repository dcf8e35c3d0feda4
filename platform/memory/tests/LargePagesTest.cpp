#include "platform/memory/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0;
        uintptr_t to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool largePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[madvise]") != std::string::npos || text.find("[always]") != std::string::npos;
}

struct Freed {
    void operator()(void* memory) const { std::free(memory); }
};

TEST(LargePagesTest, LargeBlocksAreAdvisedAndSmallOnesLeftAlone) {
    if (!largePagesOnRequest()) {
        GTEST_SKIP() << "this system gives no transparent huge pages";
    }
    constexpr size_t kLarge = platform::kLargePageBlockBytes + 12345;
    const std::unique_ptr<void, Freed> large(std::calloc(1, kLarge));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(platform::adviseLargePages(large.get(), kLarge));
    const auto* middle = static_cast<const uint8_t*>(large.get()) + kLarge / 2;
    EXPECT_NE(mappingFlags(middle).find(" hg"), std::string::npos) << mappingFlags(middle);
    // The contents stay: calloc's zeros, readable and writable.
    EXPECT_EQ(*middle, 0);
    static_cast<uint8_t*>(large.get())[kLarge - 1] = 7;

    constexpr size_t kSmall = platform::kLargePageBlockBytes - 1;
    const std::unique_ptr<void, Freed> small(std::calloc(1, kSmall));
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(platform::adviseLargePages(small.get(), kSmall));
    EXPECT_FALSE(platform::adviseLargePages(nullptr, kLarge));
}

} // namespace
