// The library as the programs see it: loaded with dlopen, reached through its
// three exports, unloaded with dlclose.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

using SelectFunction = const uint64_t* (*)(const uint64_t*, const uint64_t*);

bool libraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libzarn.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class Library {
public:
    Library() : handle(dlopen(ZARN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Function>
    Function find(const char* name) const {
        return reinterpret_cast<Function>(dlsym(handle, name));
    }

    void* handle;
};

TEST(ExportsTest, SelectorReturnsTheSamplerHashAlsoWithoutATextureHash) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    auto select = library.find<SelectFunction>("zarnSelectSamplerHash");
    ASSERT_NE(select, nullptr);
    const uint64_t sampler = 1;
    const uint64_t texture = 2;
    EXPECT_EQ(select(&sampler, &texture), &sampler);
    EXPECT_EQ(select(&sampler, nullptr), &sampler);
}

TEST(ExportsTest, ExportsOnlyTheThreeEntryPoints) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    for (const char* name : {"zarnCreateRenderKernel", "zarnSelectSamplerHash"}) {
        EXPECT_NE(library.find<void*>(name), nullptr) << name;
    }
    // The engine copy inside stays hidden.
    for (const char* name : {"consoleLogger", "_Z17makeConsoleLoggerv", "currentGraphicsContext"}) {
        EXPECT_EQ(library.find<void*>(name), nullptr) << name;
    }
}

TEST(ExportsTest, LoadsAndUnloadsTwice) {
    for (int round = 0; round < 2; ++round) {
        {
            Library library;
            ASSERT_NE(library.handle, nullptr) << dlerror();
            EXPECT_TRUE(libraryMapped());
        }
        EXPECT_FALSE(libraryMapped()) << "round " << round;
    }
}

} // namespace
