// The resource manager and its shader and texture resources: the shader
// cache, shaderApiPath, the loaders' outcomes, reloads and hot reload from
// real files on disk.

#include "FileWatchFakes.h"
#include "ResourceTestSupport.h"
#include "vandril/core/PathText.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "hostimg/Converter.h"
#include "vandril/image/DxgiFormat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Holds the one worker until released, so tests see loads that are queued but not started.
class WorkerBlock {
public:
    explicit WorkerBlock(TaskManager& tasks) {
        done_ = tasks.addTask(0, [this] {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return open_; });
        });
    }
    ~WorkerBlock() { release(); }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
        done_.wait();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::future<void> done_;
};

void writeFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An uncompressed 2x2 32-bit Targa image, or its header alone.
std::string targa(bool complete) {
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    if (complete) {
        bytes.append(16, '\x7f');
    }
    return bytes;
}

class ResourceManagerTest : public ::testing::Test, public ResourceFixture {
protected:
    explicit ResourceManagerTest(unsigned hardwareThreads = 1)
        : ResourceFixture(GraphicsApi::Direct3D11, hardwareThreads) {
        directory = fs::temp_directory_path() / ("resource-manager-test-" + std::to_string(::getpid()));
        fs::create_directories(directory);
    }
    ~ResourceManagerTest() override {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    std::shared_ptr<ShaderResource> diskProgram(std::string_view source, uint32_t flags) {
        writeFile(directory / "p.vs", source);
        return manager.getShader(programDesc("Disk", (directory / "p.vs").wstring()), flags);
    }
    TextureDesc textureDesc(const fs::path& file) {
        TextureDesc desc;
        desc.file = file.wstring();
        return desc;
    }
    int signals(const std::shared_ptr<ShaderResource>& resource) {
        connections.push_back(resource->changed.connect(this, &ResourceManagerTest::count));
        return 0;
    }
    void count(const std::shared_ptr<ShaderResource>&) { ++changes; }

    fs::path directory;
    std::vector<Lib::ConnectionRef> connections;
    int changes = 0;
};

TEST_F(ResourceManagerTest, SharedNameReturnsTheFirstResourceWhateverTheRequest) {
    embed("a.vs", "texture t 2d\n");
    // Counted before the first request: its load may finish on a worker at once.
    const int created = kernel.created;
    auto first = manager.getShader(programDesc("Imgui", L"a.vs"), ResourceManager::kShareByName);
    auto second = manager.getShader(programDesc("Imgui", L"other.vs"), 0);
    auto third = manager.getShader(programDesc("Imgui", L"a.vs"), ResourceManager::kLoadSynchronously);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(manager.findShader("Imgui"), first);
    settle();
    EXPECT_EQ(kernel.created, created + 1); // only the first request compiled
}

TEST_F(ResourceManagerTest, IgnoringTheNameCacheMakesTheProgramFromItsOwnFiles) {
    embed("a.vs", "texture t 2d\n");
    embed("b.vs", "texture u 2d\n");
    auto cached = manager.getShader(programDesc("Default", L"a.vs"), ResourceManager::kShareByName);
    auto own = manager.getShader(programDesc("Default", L"b.vs"), ResourceManager::kIgnoreNameCache);
    EXPECT_NE(own, cached);
    EXPECT_EQ(manager.findShader("Default"), cached); // the cache keeps the first program
    settle();
    ASSERT_TRUE(own->get());
    EXPECT_EQ(own->get()->textureInfo(0).key.name.characters(), "u");
}

TEST_F(ResourceManagerTest, UncachedNamesAreNotFoundAndDoNotGrowTheCache) {
    embed("a.vs", "texture t 2d\n");
    auto uncached = manager.getShader(programDesc("Private", L"a.vs"), 0);
    EXPECT_FALSE(manager.findShader("Private"));
    const auto& missing = manager.findShader("Never");
    EXPECT_FALSE(missing);
    EXPECT_EQ(&manager.findShader("Never either"), &missing);
    EXPECT_NE(manager.getShader(programDesc("Private", L"a.vs"), 0), uncached);
    settle();
}

TEST_F(ResourceManagerTest, TexturesAreNeverShared) {
    writeFile(directory / "t.tga", targa(true));
    auto a = manager.getTexture(textureDesc(directory / "t.tga"));
    auto b = manager.getTexture(textureDesc(directory / "t.tga"));
    EXPECT_NE(a, b);
    settle();
    EXPECT_NE(a->get(), b->get());
    EXPECT_EQ(a->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(a->watching(0));
}

TEST_F(ResourceManagerTest, TextureWithANonAsciiFileNameLoadsAndIsWatched) {
    // Wide paths are converted through UTF-8, never the locale, which cannot
    // convert "ä" in the "C" locale the tests run in.
    const fs::path file = directory / pathFromUtf8("t\xc3\xa4.tga");
    writeFile(file, targa(true));
    TextureDesc desc;
    desc.file = pathToWide(file);
    auto texture = manager.getTexture(desc);
    settle();
    EXPECT_EQ(texture->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(texture->watching(0));
}

// Compiled-in stages are named by their place in the source tree. Run from
// there, their folder exists and they are watched for hot reload; run from
// anywhere else, their folder is missing and they are not watched, without
// a warning about a folder that cannot be watched.
TEST_F(ResourceManagerTest, CompiledInStageIsWatchedOnlyWhereItsFolderExists) {
    const struct {
        const char* name;
        fs::path folder;
        bool watched;
    } cases[] = {
        {"inside the source tree", directory / "shaders" / "hlsl", true},
        {"outside the source tree", directory / "absent" / "hlsl", false},
    };
    fs::create_directories(cases[0].folder);
    for (const auto& c : cases) {
        const fs::path stage = c.folder / "Default.vs";
        embed(stage, "texture t 2d\n");
        LogCapture log;
        auto resource = manager.getShader(programDesc(c.name, stage.wstring()),
                                          ResourceManager::kLoadSynchronously | ResourceManager::kIgnoreNameCache);
        EXPECT_EQ(resource->loader()->state(), LoaderState::Ready) << c.name;
        EXPECT_EQ(resource->watching(0), c.watched) << c.name;
        EXPECT_EQ(log.text().find("Cannot watch"), std::string::npos) << c.name << ": " << log.text();
    }
}

struct ApiPathCase {
    const char* name;
    const char* file;
    GraphicsApi api;
    const char* expected;
};

class ShaderApiPathTest : public ::testing::TestWithParam<ApiPathCase> {};

TEST_P(ShaderApiPathTest, PutsTheFileInTheLanguageFolder) {
    const ApiPathCase& c = GetParam();
    EXPECT_EQ(shaderApiPath(c.file, c.api), fs::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShaderApiPathTest,
    ::testing::Values(ApiPathCase{"Direct3D11", "src/vandril/shaders/Imgui.vs", GraphicsApi::Direct3D11,
                                  "src/vandril/shaders/hlsl/Imgui.vs"},
                      ApiPathCase{"OpenGLBareName", "Imgui.vs", GraphicsApi::OpenGL, "glsl/Imgui.vs"},
                      ApiPathCase{"UnknownApi", "Imgui.vs", GraphicsApi(0), ""},
                      ApiPathCase{"OtherUnknownApi", "a/Imgui.ps", GraphicsApi(3), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceManagerTest, LoaderStaysCreatedUntilAWorkerStartsIt) {
    embed("a.vs", "texture t 2d\n");
    std::shared_ptr<ShaderResource> resource;
    {
        WorkerBlock block(tasks);
        resource = manager.getShader(programDesc("A", L"a.vs"), 0);
        EXPECT_EQ(resource->loader()->state(), LoaderState::Created);
    }
    settle();
    EXPECT_EQ(resource->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(resource->get());
}

// Shader loads pass Created (above), Loading, then Creating inside the
// kernel, then end Ready or, with compile errors, Failed.
struct SequenceCase {
    const char* name;
    const char* source;
    LoaderState last;
};

class ShaderStateSequenceTest : public ::testing::TestWithParam<SequenceCase>, public ResourceFixture {};

TEST_P(ShaderStateSequenceTest, IsCreatingInsideTheKernelThenEnds) {
    embed("s.vs", GetParam().source);
    std::shared_ptr<ShaderResource> resource;
    std::atomic<LoaderState> inKernel{LoaderState::Created};
    kernel.beforeCreateShader = [&](const ShaderDesc&, const ShaderSources&) {
        inKernel = resource->loader()->state();
    };
    {
        WorkerBlock block(tasks); // `resource` is set before the load runs
        resource = manager.getShader(programDesc("S", L"s.vs"), 0);
    }
    settle();
    EXPECT_EQ(inKernel.load(), LoaderState::Creating);
    EXPECT_EQ(resource->loader()->state(), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Table, ShaderStateSequenceTest,
                         ::testing::Values(SequenceCase{"Compiles", "texture t 2d\n", LoaderState::Ready},
                                           SequenceCase{"CompileError", "error X1: no\n", LoaderState::Failed}),
                         [](const auto& info) { return std::string(info.param.name); });

// While alive, a write lease on a regular file holds every open of it (ours
// too) until the lease is given up (fcntl(2), F_SETLEASE); the kernel breaks
// a lease not given up after /proc/sys/fs/lease-break-time (45 s by default).
// The lease holder is told of a waiting open by SIGURG, which is ignored by default.
class FileLease {
public:
    explicit FileLease(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY)) {
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETSIG, SIGURG) == 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~FileLease() { release(); }
    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) {
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool held_ = false;
};

// A texture loader reads its file in state Loading: a lease on the file holds
// the worker in opening it until the test lets go; a regular file shows state
// Creating inside the kernel and ends Ready. A named pipe is refused at once
// instead of holding the worker.
TEST_F(ResourceManagerTest, TextureLoaderIsLoadingWhileItReadsThenCreatingInTheKernel) {
    writeFile(directory / "slow.tga", targa(true));
    std::shared_ptr<TextureResource> held;
    {
        FileLease lease(directory / "slow.tga");
        ASSERT_TRUE(lease.held()) << std::strerror(errno);
        held = manager.getTexture(textureDesc(directory / "slow.tga"));
        EXPECT_TRUE(eventually([&] { return held->loader()->state() == LoaderState::Loading; }));
    }
    settle();
    EXPECT_EQ(held->loader()->state(), LoaderState::Ready);

    const fs::path pipe = directory / "pipe.tga";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto piped = manager.getTexture(textureDesc(pipe));
    settle();
    EXPECT_EQ(piped->loader()->state(), LoaderState::Failed);
    ASSERT_TRUE(piped->loader()->error());
    EXPECT_EQ(piped->loader()->error()->code, ImageLoader::Error::FailedToOpenFile);
    EXPECT_FALSE(piped->get());

    writeFile(directory / "t.tga", targa(true));
    std::atomic<LoaderState> inKernel{LoaderState::Created};
    std::shared_ptr<TextureResource> resource;
    kernel.beforeCreateTexture = [&](const TextureDesc&) { inKernel = resource->loader()->state(); };
    {
        WorkerBlock block(tasks); // `resource` is set before the load runs
        resource = manager.getTexture(textureDesc(directory / "t.tga"));
    }
    settle();
    EXPECT_EQ(inKernel.load(), LoaderState::Creating);
    EXPECT_EQ(resource->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(resource->get());
}

TEST_F(ResourceManagerTest, TextureTheKernelRefusesEndsFailedWithNothingInstalled) {
    writeFile(directory / "t.tga", targa(true));
    kernel.refuseTextures = true;
    auto resource = manager.getTexture(textureDesc(directory / "t.tga"));
    settle();
    EXPECT_EQ(resource->loader()->state(), LoaderState::Failed);
    ASSERT_TRUE(resource->loader()->error());
    EXPECT_EQ(resource->loader()->error()->code, ImageLoader::Error::UnknownError);
    EXPECT_FALSE(resource->get());
    EXPECT_TRUE(resource->watching(0)); // a fixed file is loaded again
    EXPECT_FALSE(manager.createTexture(TextureDesc{}, {}));
    EXPECT_FALSE(manager.createTextureResource(TextureDesc{}, {}));
}

TEST_F(ResourceManagerTest, SynchronousLoadHasFinishedAndSignalledOnReturn) {
    embed("a.vs", "texture t 2d\n");
    auto resource = manager.getShader(programDesc("A", L"a.vs"), ResourceManager::kLoadSynchronously);
    EXPECT_EQ(resource->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(resource->get());
}

struct ChangeCounter {
    void count(const std::shared_ptr<ShaderResource>&) { ++changes; }
    int changes = 0;
};

struct StageCase {
    const char* name;
    const wchar_t* vertex;
    const wchar_t* pixel;
    std::array<int32_t, 5> errors;
};

class MissingStageTest : public ::testing::TestWithParam<StageCase>, public ResourceFixture {};

TEST_P(MissingStageTest, FailsWithThatStagesErrorAndInstallsNothing) {
    embed("here.vs", "texture t 2d\n");
    embed("here.ps", "texture t 2d\n");
    const StageCase& c = GetParam();
    auto resource = manager.getShader(programDesc("S", c.vertex, c.pixel), 0);
    ChangeCounter counter;
    auto connection = resource->changed.connect(&counter, &ChangeCounter::count);
    settle();
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(resource->loader()->state(), LoaderState::Failed);
    EXPECT_EQ(resource->loader()->errors().stageErrors, c.errors);
    EXPECT_TRUE(resource->loader()->errors().failed);
    EXPECT_FALSE(resource->get());
}

INSTANTIATE_TEST_SUITE_P(Table, MissingStageTest,
                         ::testing::Values(StageCase{"Vertex", L"gone.vs", L"here.ps", {1, 0, 0, 0, 0}},
                                           StageCase{"Pixel", L"here.vs", L"gone.ps", {0, 0, 0, 0, 1}},
                                           StageCase{"Both", L"gone.vs", L"gone.ps", {1, 0, 0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceManagerTest, CompileErrorInstallsTheProgramAndKeepsWatchingUntilFixed) {
    auto resource = diskProgram("error X1: broken\n", 0);
    signals(resource);
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(resource->loader()->state(), LoaderState::Failed);
    ASSERT_TRUE(resource->get());
    EXPECT_EQ(resource->get()->errorCount, 1);
    EXPECT_TRUE(resource->watching(0));
    EXPECT_FALSE(resource->watching(4));

    writeFile(directory / "p.vs", "texture t 2d\n");
    resource->reload();
    settle();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(resource->loader()->state(), LoaderState::Ready);
    EXPECT_EQ(resource->get()->errorCount, 0);
}

TEST_F(ResourceManagerTest, ReadFailureAfterSuccessInstallsNothingAndKeepsWatching) {
    auto resource = diskProgram("texture t 2d\n", 0);
    settle();
    ASSERT_TRUE(resource->watching(0));
    fs::remove(directory / "p.vs");
    resource->reload();
    settle();
    EXPECT_FALSE(resource->get());
    EXPECT_TRUE(resource->watching(0));
    EXPECT_EQ(resource->loader()->errors().stageErrors[0], 1);
}

TEST_F(ResourceManagerTest, BusyReloadGetsAFreshLoaderAndTheNewestResultWins) {
    auto resource = diskProgram("texture old 2d\n", 0);
    settle();
    std::shared_ptr<ShaderLoader> first;
    {
        WorkerBlock block(tasks);
        resource->reload(); // reuses the idle loader; now queued
        first = resource->loader();
        writeFile(directory / "p.vs", "texture new 2d\n");
        resource->reload(); // meets it queued: a fresh loader
        EXPECT_NE(resource->loader(), first);
        EXPECT_EQ(resource->loader()->state(), LoaderState::Created);
        EXPECT_EQ(resource->loader()->desc.stageFiles[0], first->desc.stageFiles[0]);
    }
    settle();
    EXPECT_EQ(resource->get()->findTexture("new").index, 0);
}

TEST_F(ResourceManagerTest, ResourceReleasedBeforeItsTaskRunsLoadsNothing) {
    writeFile(directory / "t.tga", targa(true));
    const int created = kernel.created;
    {
        WorkerBlock block(tasks);
        auto resource = manager.getTexture(textureDesc(directory / "t.tga"));
    }
    settle();
    EXPECT_EQ(kernel.created, created);
}

TEST_F(ResourceManagerTest, EmptyTexturePathFailsWithFileNotFoundAndWatchesNothing) {
    auto resource = manager.getTexture(TextureDesc{});
    settle();
    EXPECT_EQ(resource->loader()->state(), LoaderState::Failed);
    ASSERT_TRUE(resource->loader()->error());
    EXPECT_EQ(resource->loader()->error()->code, ImageLoader::Error::FileNotFound);
    EXPECT_FALSE(resource->watching(0));
}

// A reader that failed part way must not pass for a loaded texture.
TEST_F(ResourceManagerTest, TruncatedImageFailsWithTheReadersError) {
    writeFile(directory / "short.tga", targa(false));
    auto resource = manager.getTexture(textureDesc(directory / "short.tga"));
    settle();
    EXPECT_EQ(resource->loader()->state(), LoaderState::Failed);
    ASSERT_TRUE(resource->loader()->error());
    EXPECT_NE(resource->loader()->error()->code, ImageLoader::Error::None);
    EXPECT_FALSE(resource->get());
}

TEST_F(ResourceManagerTest, MemoryTextureHasNoLoaderAndNeverSignals) {
    auto resource = manager.createTextureResource(TextureDesc{}, {});
    ASSERT_TRUE(resource);
    EXPECT_FALSE(resource->loader());
    EXPECT_TRUE(resource->get());
    EXPECT_FALSE(resource->watching(0));
    resource->reload();
    EXPECT_TRUE(resource->get());
}

// A one-level 2D DDS file (with the DXGI header) of `width` x `height`
// texels whose 4x4 blocks are all `block`.
std::string blockDds(dxgi::Format format, uint32_t width, uint32_t height, std::span<const uint8_t> block) {
    std::string bytes = "DDS ";
    const auto put = [&bytes](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(char((value >> shift) & 0xFF));
        }
    };
    const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    put(124);                                // header size
    put(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    put(height);
    put(width);
    put(uint32_t(blocks * block.size()));
    put(0); // depth
    put(1); // mips
    for (int i = 0; i < 11; ++i) {
        put(0);
    }
    put(32);  // pixel format size
    put(0x4); // four-character code
    bytes += "DX10";
    for (int i = 0; i < 5; ++i) {
        put(0);
    }
    put(0x1000); // texture
    for (int i = 0; i < 4; ++i) {
        put(0);
    }
    put(uint32_t(format));
    put(3); // 2D
    put(0);
    put(1); // array size
    put(0);
    for (uint32_t i = 0; i < blocks; ++i) {
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    }
    return bytes;
}

// A BC6H block of mode 3 (one region, 10-bit endpoints) whose indices are all
// 0, so every texel is the first endpoint (r, g, b).
std::array<uint8_t, 16> uniformBc6hBlock(uint32_t r, uint32_t g, uint32_t b) {
    std::array<uint8_t, 16> block{};
    uint32_t bit = 0;
    const auto put = [&](uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++bit) {
            block[bit / 8] |= uint8_t(((value >> i) & 1u) << (bit % 8));
        }
    };
    put(0x03, 5);
    put(r, 10);
    put(g, 10);
    put(b, 10);
    return block;
}

// The bytes of one texel of a 4x4 texture of `block` decoded into `decoded`.
std::vector<uint8_t> decodedTexel(pixtype::Format format, std::span<const uint8_t> block, pixtype::Format decoded) {
    hostimg::TextureParams params;
    params.format = format;
    params.dimension = hostimg::TextureDimension::Texture2D;
    params.width = 4;
    params.height = 4;
    hostimg::UniqueTexture blocks(params, block);
    params.format = decoded;
    hostimg::UniqueTexture texels(params);
    EXPECT_EQ(hostimg::Converter(format, decoded).convert(blocks, hostimg::TextureSpan(texels)), hostimg::kConverted);
    const std::span<const uint8_t> bytes = hostimg::TextureView(texels).surface(0, 0, 0).data<uint8_t>();
    return {bytes.begin(), bytes.begin() + pixtype::pixelFormatInfo(decoded).blockByteSize};
}

// A device like Direct3D 11 holds block formats only when the top level is
// whole blocks, and has no three-channel formats. A block texture it cannot
// take (a size that is not whole blocks, or BC6H on a device without it)
// loads decoded into a format it has, every texel as the blocks decode at a
// whole-block size; the device is never asked for the blocks, and the
// decoding is logged at info level with the file's name, not as an error.
TEST_F(ResourceManagerTest, BlockTexturesTheDeviceCannotTakeLoadDecodedIntoAFormatItHas) {
    using pixtype::Format;
    const uint8_t redBc1[] = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}; // red over blue, every index 0
    const std::array<uint8_t, 16> bc6h = uniformBc6hBlock(0x2A0, 0x150, 0x0F0);
    const struct {
        dxgi::Format dxgi;
        Format format;
        std::span<const uint8_t> block;
        uint32_t width, height;
        bool bc6hSupported;
        Format loaded;
        int blockRequests;
    } cases[] = {
        {dxgi::Format::BC1_UNORM, Format::BC1_RGBA_UNORM_BLOCK, redBc1, 129, 66, true, Format::R8G8B8A8_UNORM, 0},
        {dxgi::Format::BC1_UNORM, Format::BC1_RGBA_UNORM_BLOCK, redBc1, 2, 2, true, Format::R8G8B8A8_UNORM, 0},
        {dxgi::Format::BC6H_UF16, Format::BC6H_UFLOAT_BLOCK, bc6h, 129, 66, true, Format::R16G16B16A16_SFLOAT, 0},
        {dxgi::Format::BC6H_SF16, Format::BC6H_SFLOAT_BLOCK, bc6h, 129, 66, true, Format::R16G16B16A16_SFLOAT, 0},
        {dxgi::Format::BC6H_UF16, Format::BC6H_UFLOAT_BLOCK, bc6h, 128, 64, false, Format::R16G16B16A16_SFLOAT, 0},
        // Blocks the device takes go to it as they are, and nothing is logged.
        {dxgi::Format::BC1_UNORM, Format::BC1_RGBA_UNORM_BLOCK, redBc1, 128, 64, true, Format::BC1_RGBA_UNORM_BLOCK, 1},
        {dxgi::Format::BC6H_UF16, Format::BC6H_UFLOAT_BLOCK, bc6h, 128, 64, true, Format::BC6H_UFLOAT_BLOCK, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << uint32_t(c.dxgi) << " " << c.width << " x " << c.height
                                        << (c.bc6hSupported ? "" : " without BC6H"));
        const fs::path file = directory / "blocks.dds";
        writeFile(file, blockDds(c.dxgi, c.width, c.height, c.block));
        kernel.supportsFormat = [&c](TextureType type, Format format) {
            const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
            const bool bc6h = format == Format::BC6H_UFLOAT_BLOCK || format == Format::BC6H_SFLOAT_BLOCK;
            return type != TextureType::None && format != Format::UNDEFINED &&
                   (info.isCompressed || info.componentCount != 3) && (c.bc6hSupported || !bc6h);
        };
        int blockRequests = 0;
        Format createdFormat = Format::UNDEFINED;
        hostimg::Extent3D createdExtent;
        std::vector<uint8_t> texels;
        kernel.refuseTexture = [&](const hostimg::TextureView& view) {
            const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
            const hostimg::Extent3D top = view.mipExtent(0);
            const bool blocks = info.compression != pixtype::Compression::None;
            blockRequests += blocks ? 1 : 0;
            if ((blocks && (top.width % info.blockExtent.x != 0 || top.height % info.blockExtent.y != 0)) ||
                !kernel.isFormatSupported(TextureType::Texture2D, view.format())) {
                return true;
            }
            createdFormat = view.format();
            createdExtent = top;
            const std::span<const uint8_t> bytes = view.surface(0, 0, 0).data<uint8_t>();
            texels.assign(bytes.begin(), bytes.end());
            return false;
        };
        LogCapture log;
        auto resource = manager.getTexture(textureDesc(file));
        settle();
        ASSERT_EQ(resource->loader()->state(), LoaderState::Ready)
            << (resource->loader()->error() ? resource->loader()->error()->message : "");
        EXPECT_TRUE(resource->get());
        EXPECT_EQ(createdFormat, c.loaded);
        EXPECT_EQ(createdExtent, (hostimg::Extent3D{c.width, c.height, 1}));
        EXPECT_EQ(blockRequests, c.blockRequests);
        const std::string text = log.text();
        EXPECT_EQ(text.find("error"), std::string::npos) << text;
        const bool decoded = c.loaded != c.format;
        EXPECT_EQ(text.find("info: Texture '" + pathToUtf8(file) + "' of " + std::to_string(c.width) + " x " +
                            std::to_string(c.height)) != std::string::npos,
                  decoded)
            << text;
        if (!decoded) {
            continue;
        }
        const std::vector<uint8_t> texel = decodedTexel(c.format, c.block, c.loaded);
        EXPECT_NE(texel, std::vector<uint8_t>(texel.size(), 0));
        if (c.format == Format::BC1_RGBA_UNORM_BLOCK) {
            EXPECT_EQ(texel, (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
        }
        ASSERT_EQ(texels.size(), size_t(c.width) * c.height * texel.size());
        size_t wrong = 0;
        for (size_t at = 0; at < texels.size(); at += texel.size()) {
            wrong += std::equal(texel.begin(), texel.end(), texels.begin() + std::ptrdiff_t(at)) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u);
    }
    kernel.supportsFormat = nullptr;
    kernel.refuseTexture = nullptr;
}

TEST(TextureLoaderTest, AsksForFourChannelsOnDirect3D11Only) {
    ResourceFixture d3d(GraphicsApi::Direct3D11);
    ResourceFixture gl(GraphicsApi::OpenGL);
    EXPECT_EQ(TextureLoader(&d3d.manager, &d3d.kernel, {}, 0).loadFlags, kLoadFlagFourChannels);
    EXPECT_EQ(TextureLoader(&gl.manager, &gl.kernel, {}, 0).loadFlags, 0u);
}

// Tearing the manager down with loads queued: they are turned away, never
// run against the destroyed manager, and install nothing.
TEST(ResourceTeardownTest, QueuedLoadsAfterTheManagerIsGoneDoNothing) {
    recording::RecordingContext context(GraphicsContextDesc{}, 64, 64);
    recording::RecordingKernel kernel(&context);
    TaskManager tasks(1);
    tasks.addCallbackQueue(1);
    std::shared_ptr<ShaderResource> survivor;
    {
        WorkerBlock block(tasks);
        {
            ResourceManager manager(&tasks, &kernel);
            survivor = manager.getShader(ResourceFixture::programDesc("T", L"t.vs"), 0);
        }
    }
    tasks.addTask(0, [] {}).wait();
    tasks.processCallbacks();
    EXPECT_EQ(survivor->loader()->state(), LoaderState::Created);
    EXPECT_FALSE(survivor->get());
}

TEST_F(ResourceManagerTest, EditedStageFileReachesTheInstalledProgram) {
    auto resource = diskProgram("texture before 2d\n", 0);
    settle();
    ASSERT_EQ(resource->get()->findTexture("before").index, 0);
    writeFile(directory / "p.vs", "texture after 2d\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (resource->get()->findTexture("after").index != 0 && std::chrono::steady_clock::now() < deadline) {
        // The monitor delivers a change once its directory has been quiet for 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager.fileSystemMonitor().update();
        settle();
    }
    EXPECT_EQ(resource->get()->findTexture("after").index, 0);
}

class TwoWorkerResourceTest : public ResourceManagerTest {
protected:
    TwoWorkerResourceTest() : ResourceManagerTest(3) {}
};

// An older load held in the kernel until a newer one has been installed: when
// it finally finishes, its result is dropped and nothing is signalled.
TEST_F(TwoWorkerResourceTest, OlderLoadFinishingLastIsDropped) {
    ASSERT_EQ(tasks.workerCount(), 2u);
    auto resource = diskProgram("texture first 2d\n", 0);
    signals(resource);
    settle();
    ASSERT_TRUE(resource->get());

    std::promise<void> olderInKernel;
    std::promise<void> releaseOlder;
    const std::shared_future<void> released = releaseOlder.get_future().share();
    kernel.beforeCreateShader = [&](const ShaderDesc&, const ShaderSources& sources) {
        if (sources.stages[0].characters().find("older") != std::string_view::npos) {
            olderInKernel.set_value();
            released.wait();
        }
    };
    writeFile(directory / "p.vs", "texture older 2d\n");
    resource->reload();
    olderInKernel.get_future().wait(); // one worker now holds the older load
    const auto older = resource->loader();

    writeFile(directory / "p.vs", "texture newer 2d\n");
    resource->reload(); // the busy loader is replaced; the other worker runs this load
    EXPECT_NE(resource->loader(), older);
    tasks.addTask(0, [] {}).wait(); // queued behind the newer load on the free worker
    tasks.processCallbacks();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(resource->get()->findTexture("newer").index, 0);

    releaseOlder.set_value();
    settle();
    EXPECT_EQ(older->state(), LoaderState::Ready);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(resource->get()->findTexture("newer").index, 0);
    EXPECT_NE(resource->get()->findTexture("older").index, 0);
}

// A reload that meets a load still compiling ends that compile (its token is
// cancelled: a compile that would never end cannot hold the newer one back),
// and what the ended load made is dropped.
TEST_F(TwoWorkerResourceTest, NewerLoadEndsTheOlderLoadsCompile) {
    ASSERT_EQ(tasks.workerCount(), 2u);
    auto resource = diskProgram("texture first 2d\n", 0);
    signals(resource);
    settle();
    ASSERT_TRUE(resource->get());

    std::promise<void> olderInKernel;
    std::promise<bool> olderEnded;
    kernel.beforeCancellableShader = [&](const ShaderSources& sources,
                                         const std::shared_ptr<recording::RecordingKernel::Token>& token) {
        if (token && sources.stages[0].characters().find("older") != std::string_view::npos) {
            olderInKernel.set_value();
            // A compile that never ends unless it is ended (bounded here so
            // that a failure does not hold the test for ever).
            olderEnded.set_value(token->cancellation().wait_for(std::chrono::seconds(60)) ==
                                 std::future_status::ready);
        }
    };
    writeFile(directory / "p.vs", "texture older 2d\n");
    resource->reload();
    olderInKernel.get_future().wait();

    writeFile(directory / "p.vs", "texture newer 2d\n");
    resource->reload();
    EXPECT_TRUE(olderEnded.get_future().get());
    settle();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(resource->get()->findTexture("newer").index, 0);
    kernel.beforeCancellableShader = nullptr;
}

// ---- Hot reload through the real watcher (inotify) on a clock of the test's
// own: a marker folder made last tells when the watcher thread has queued
// every change before it, and the clock is moved past the quiet period, so
// nothing waits on time.

class ResourceHotReloadTest : public ResourceManagerTest {
protected:
    ResourceHotReloadTest()
        : monitor(clock.clock(), [this](const fs::path& folder)
                                     -> std::expected<std::unique_ptr<platform::ChangeReader>, std::error_code> {
              auto inner = platform::openChangeReader(folder);
              if (!inner) {
                  return std::unexpected(inner.error());
              }
              auto reader = std::make_unique<fsm::testing::ObservedReader>(std::move(*inner));
              readers[folder] = reader.get();
              return reader;
          }) {
        // Keeps the folder's watcher, and so its reader, for the whole test,
        // whatever the resource watches.
        folderWatch = monitor.watch(directory, [](std::span<const fsm::ChangeEvent>) {});
    }

    // A program over one stage file on disk, loaded on this thread with the
    // test's monitor, as the manager's resources load.
    std::shared_ptr<ShaderResource> program(const fs::path& stage) {
        auto loader = std::make_shared<ShaderLoader>(&manager, &kernel, programDesc("Hot", stage.wstring()));
        auto resource = std::make_shared<ShaderResource>(&tasks, &monitor, std::move(loader), false);
        resource->reload(); // the first load
        return resource;
    }
    // The same for a texture read from an image file.
    std::shared_ptr<TextureResource> texture(const fs::path& image) {
        auto loader = std::make_shared<TextureLoader>(&manager, &kernel, textureDesc(image), 0);
        auto resource = std::make_shared<TextureResource>(&tasks, &monitor, std::move(loader), false);
        resource->reload();
        return resource;
    }

    // Delivers every change made so far, as the main loop does once the
    // folder has been quiet.
    void deliverChanges() { deliverChanges(directory); }
    // The same when the changes were made in `folder`, which something watches.
    void deliverChanges(const fs::path& folder) {
        const std::string marker = ".marker-" + std::to_string(markers++);
        fs::create_directory(folder / marker);
        readers.at(folder)->waitQueued(marker);
        clock.advance(fsm::DirectoryWatcher::kSettleNanoseconds + 1);
        monitor.update();
    }

    fsm::testing::ManualClock clock;
    std::map<fs::path, fsm::testing::ObservedReader*> readers;
    fsm::FileSystemMonitor monitor;
    fsm::WatchHandle folderWatch;
    int markers = 0;
};

// A stage file moved away and back (as editors save) fails the program while
// it is gone and loads it again when it returns; so does one deleted and
// written anew.
TEST_F(ResourceHotReloadTest, StageFileThatVanishesAndComesBackIsLoadedAgain) {
    const fs::path stage = directory / "p.ps";
    const fs::path away = directory.string() + "-away.ps";
    const struct {
        const char* name;
        std::function<void()> vanish;
        std::function<void()> comeBack;
    } cases[] = {
        {"moved away and back", [&] { fs::rename(stage, directory / "p.ps~"); },
         [&] { fs::rename(directory / "p.ps~", stage); }},
        {"moved out of the folder and back", [&] { fs::rename(stage, away); }, [&] { fs::rename(away, stage); }},
        {"deleted and written anew", [&] { fs::remove(stage); }, [&] { writeFile(stage, "texture back 2d\n"); }},
    };
    for (const auto& c : cases) {
        writeFile(stage, "texture back 2d\n");
        auto resource = program(stage);
        ASSERT_TRUE(resource->get()) << c.name;
        ASSERT_TRUE(resource->watching(0)) << c.name;

        c.vanish();
        deliverChanges();
        EXPECT_FALSE(resource->get()) << c.name;
        EXPECT_EQ(resource->loader()->errors().stageErrors[0], 1) << c.name;

        c.comeBack();
        deliverChanges();
        EXPECT_EQ(resource->loader()->state(), LoaderState::Ready) << c.name;
        ASSERT_TRUE(resource->get()) << c.name;
        EXPECT_EQ(resource->get()->findTexture("back").index, 0) << c.name;
    }
}

// A workspace may name a stage file that does not exist yet, or an image the
// kernel refuses until it is fixed: the first load fails, and the file is
// watched all the same.
TEST_F(ResourceHotReloadTest, FileThatFailsItsFirstLoadIsLoadedOnceCreatedOrFixed) {
    const fs::path stage = directory / "later.ps";
    auto shader = program(stage);
    EXPECT_EQ(shader->loader()->errors().stageErrors[0], 1);
    EXPECT_TRUE(shader->watching(0));
    writeFile(stage, "texture later 2d\n");
    deliverChanges();
    EXPECT_EQ(shader->loader()->state(), LoaderState::Ready);
    ASSERT_TRUE(shader->get());
    EXPECT_EQ(shader->get()->findTexture("later").index, 0);

    const fs::path image = directory / "later.tga";
    auto missing = texture(image);
    EXPECT_EQ(missing->loader()->state(), LoaderState::Failed);
    writeFile(image, targa(true));
    deliverChanges();
    EXPECT_EQ(missing->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(missing->get());

    const fs::path refusedImage = directory / "refused.tga";
    writeFile(refusedImage, targa(true));
    kernel.refuseTextures = true;
    auto refused = texture(refusedImage);
    EXPECT_EQ(refused->loader()->state(), LoaderState::Failed);
    EXPECT_FALSE(refused->get());
    kernel.refuseTextures = false;
    writeFile(refusedImage, targa(true));
    deliverChanges();
    EXPECT_EQ(refused->loader()->state(), LoaderState::Ready);
    EXPECT_TRUE(refused->get());
}

// A stage file or image that is a symbolic link into another folder reloads
// when the file it points to is written there, and follows the link when it is
// pointed at another file.
TEST_F(ResourceHotReloadTest, LinkedFileReloadsWhenWhatItPointsToChanges) {
    const fs::path alt = directory / "alt";
    fs::create_directories(alt);
    writeFile(alt / "p_alt.ps", "texture first 2d\n");
    writeFile(alt / "p_other.ps", "texture other 2d\n");
    fs::create_symlink("alt/p_alt.ps", directory / "p.ps");
    auto shader = program(directory / "p.ps");
    ASSERT_TRUE(shader->get());
    ASSERT_EQ(shader->get()->findTexture("first").index, 0);

    writeFile(alt / "p_alt.ps", "texture second 2d\n");
    deliverChanges(alt);
    ASSERT_TRUE(shader->get());
    EXPECT_EQ(shader->get()->findTexture("second").index, 0);

    fs::remove(directory / "p.ps");
    fs::create_symlink("alt/p_other.ps", directory / "p.ps");
    deliverChanges();
    ASSERT_TRUE(shader->get());
    EXPECT_EQ(shader->get()->findTexture("other").index, 0);
    writeFile(alt / "p_other.ps", "texture third 2d\n");
    deliverChanges(alt);
    ASSERT_TRUE(shader->get());
    EXPECT_EQ(shader->get()->findTexture("third").index, 0);

    writeFile(alt / "image.tga", targa(true));
    fs::create_symlink("alt/image.tga", directory / "image.tga");
    kernel.refuseTextures = true;
    auto image = texture(directory / "image.tga");
    EXPECT_EQ(image->loader()->state(), LoaderState::Failed);
    kernel.refuseTextures = false;
    writeFile(alt / "image.tga", targa(true));
    deliverChanges(alt);
    EXPECT_EQ(image->loader()->state(), LoaderState::Ready);
}

} // namespace
