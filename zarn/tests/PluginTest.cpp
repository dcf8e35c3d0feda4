// The library as the programs see it: loaded with dlopen, reached through its
// three exports, unloaded with dlclose.

#include "zarn/tests/ZarnTestSupport.h"

#include "vandril/app/Window.h"
#include "vandril/render/GraphicsContext.h"
#include "vandril/render/GraphicsPluginExports.h"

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
    for (const char* name : {"zarnCreateGraphicsContext", "zarnCreateRenderKernel", "zarnSelectSamplerHash"}) {
        EXPECT_NE(library.find<void*>(name), nullptr) << name;
    }
    // The engine copy inside stays hidden.
    for (const char* name : {"consoleLogger", "_Z17makeConsoleLoggerv", "currentGraphicsContext"}) {
        EXPECT_EQ(library.find<void*>(name), nullptr) << name;
    }
}

// Each load builds the plug-in's logger: the context export's adapter lines
// reach standard output, each ending in "\r\n". Each unload drops it with the library.
TEST(ExportsTest, LoadsLogsAndUnloadsTwice) {
    const std::shared_ptr<Window> window = zarn_test::sharedWindow();
    ASSERT_NE(window, nullptr);
    // The programs release their window before the library; here it outlives
    // both loads. A connection of the test's own keeps the signal's shared
    // part made by code that stays loaded.
    struct Listener {
        void onResize(const WindowResizeEvent&) {}
    } listener;
    const Lib::ConnectionRef keep = window->resized.connect(&listener, &Listener::onResize);
    for (int round = 0; round < 2; ++round) {
        {
            Library library;
            ASSERT_NE(library.handle, nullptr) << dlerror();
            EXPECT_TRUE(libraryMapped());
            auto create = library.find<CreateGraphicsContextFunction>(kZarnExportNames.createGraphicsContext);
            ASSERT_NE(create, nullptr);
            GraphicsContextDesc desc;
            desc.window = window;
            testing::internal::CaptureStdout();
            GraphicsContext* context = create(&desc);
            const std::string output = testing::internal::GetCapturedStdout();
            ASSERT_NE(context, nullptr);
            EXPECT_TRUE(context->isValid());
            EXPECT_EQ(context->pixelWidth, 128);
            delete context;
            EXPECT_NE(output.find("Adapter: "), std::string::npos) << output;
            ASSERT_GE(output.size(), 2u);
            EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
            for (size_t at = output.find('\n'); at != std::string::npos; at = output.find('\n', at + 1)) {
                EXPECT_EQ(output[at - 1], '\r') << output;
            }
            auto kernel = library.find<CreateRenderKernelFunction>(kZarnExportNames.createRenderKernel);
            ASSERT_NE(kernel, nullptr);
        }
        EXPECT_FALSE(libraryMapped()) << "round " << round;
    }
}

} // namespace
