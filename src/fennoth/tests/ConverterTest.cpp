#include "fennoth/convert/Converter.h"
#include "fennoth/convert/FormatArguments.h"
#include "fennoth/dds/DDSWriter.h"

#include "TestTextures.h"

#include "vandril/image/DdsLoader.h"
#include "vandril/tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using directxtex::ConvertParams;
using directxtex::ConvertResult;
using directxtex::Converter;

struct CommandLineCase {
    const char* name;
    std::function<void(ConvertParams&)> change;
    const char* expected; // the whole line, input "in.dds", output folder "out"
};

const CommandLineCase kCommandLines[] = {
    {"Defaults", [](ConvertParams&) {},
     "-m 1 -f R32G32B32A32_FLOAT -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -sx _output in.dds"},
    {"SizesAndMips",
     [](ConvertParams& p) {
         p.width = 300;
         p.height = 200;
         p.generateMips = true;
         p.mipLevels = 9;
     },
     "-w 300 -h 200 -m 9 -f R32G32B32A32_FLOAT -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -sx _output in.dds"},
    {"ZeroMipsGiveOne",
     [](ConvertParams& p) {
         p.generateMips = true;
         p.mipLevels = 0;
     },
     "-m 1 -f R32G32B32A32_FLOAT -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -sx _output in.dds"},
    // "Generate Mips" unticked: the top level alone, whatever the slider held.
    {"UntickedMipsGiveOne", [](ConvertParams& p) { p.mipLevels = 9; },
     "-m 1 -f R32G32B32A32_FLOAT -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -sx _output in.dds"},
    {"FilterSrgbAndFlags",
     [](ConvertParams& p) {
         p.format = 28;
         p.filter = 17;
         p.srgbMode = 1;
         p.flip = 6;
         p.separateAlpha = true;
         p.wrapMode = 2;
         p.alphaMode = 1;
         p.forcePow2 = true;
         p.badTails = true;
         p.expandLuminance = true;
         p.multipleThreads = false;
         p.useGpu = false;
         p.x2Bias = true;
         p.featureLevel = 0;
     },
     "-m 1 -f R8G8B8A8_UNORM -if TRIANGLE_DITHER_DIFFUSION -srgbi -ft DDS -o out -y -hflip -vflip -sepalpha -mirror "
     "-pmalpha -pow2 -fl 9.1 -badtails -xlum -dx10 -singleproc -nogpu -x2bias -sx _output in.dds"},
    {"NormalMapFromAlpha",
     [](ConvertParams& p) {
         p.normalMap = true;
         p.normalMapChannel = 3;
         p.normalMapFlags = 2 | 4 | 16;
         p.normalMapAmplitude = 1.5f;
         p.srgbMode = 3;
         p.wrapMode = 1;
         p.alphaMode = 2;
     },
     "-m 1 -f R32G32B32A32_FLOAT -srgb -ft DDS -o out -y -wrap -alpha -nmap amo -nmapamp 1.5 -fl 11.1 -dx10 -gpu 0 "
     "-sx _output in.dds"},
    {"NormalMapMirrorVInvert",
     [](ConvertParams& p) {
         p.normalMap = true;
         p.normalMapChannel = 4;
         p.normalMapFlags = 4 | 8;
         p.srgbMode = 2;
     },
     "-m 1 -f R32G32B32A32_FLOAT -srgbo -ft DDS -o out -y -nmap lvi -nmapamp 1 -fl 11.1 -dx10 -gpu 0 -sx _output "
     "in.dds"},
    {"Bc7Quick",
     [](ConvertParams& p) {
         p.format = 98;
         p.bc7Mode = 2;
         p.alphaWeight = 0.1f;
     },
     "-m 1 -f BC7_UNORM -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -bcquick -aw 0.10000000149011612 -sx _output in.dds"},
    {"Bc7MaxSrgb",
     [](ConvertParams& p) {
         p.format = 99;
         p.bc7Mode = 1;
     },
     "-m 1 -f BC7_UNORM_SRGB -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -bcmax -aw 1 -sx _output in.dds"},
    {"Bc1UniformDither",
     [](ConvertParams& p) {
         p.format = 71;
         p.compressionWeighting = 0;
         p.dither = true;
         p.adapter = 1;
     },
     "-m 1 -f BC1_UNORM -ft DDS -o out -y -fl 11.1 -dx10 -gpu 1 -bcuniform -bcdither -sx _output in.dds"},
    {"Bc4IgnoresWeighting",
     [](ConvertParams& p) {
         p.format = 80;
         p.compressionWeighting = 0;
         p.dither = true;
     },
     "-m 1 -f BC4_UNORM -ft DDS -o out -y -fl 11.1 -dx10 -gpu 0 -sx _output in.dds"},
};

class ConvertArgumentsTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ConvertArgumentsTest, BuildsTheOptionsInOrder) {
    ConvertParams params;
    params.outputFolder = "out";
    GetParam().change(params);
    const auto arguments = directxtex::convertArguments(params, "in.dds");
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(directxtex::commandLineText(*arguments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertArgumentsTest, testing::ValuesIn(kCommandLines),
                         [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

TEST(ConvertArgumentsTest, PathsStayWholeArguments) {
    ConvertParams params;
    params.outputFolder = "/tmp/out folder";
    const auto arguments = directxtex::convertArguments(params, "-input file.dds");
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(arguments->back(), "-input file.dds");
    EXPECT_NE(std::find(arguments->begin(), arguments->end(), "/tmp/out folder"), arguments->end());
}

TEST(ConvertArgumentsTest, FormatsWithoutANameAreInvalid) {
    int named = 0;
    for (uint32_t value = 0; value < 256; ++value) {
        named += directxtex::dxgiFormatArgument(value) != nullptr;
    }
    EXPECT_EQ(named, 75);
    EXPECT_STREQ(directxtex::dxgiFormatArgument(115), "B4G4R4A4_UNORM");
    EXPECT_STREQ(directxtex::dxgiFormatArgument(89), "R10G10B10_XR_BIAS_A2_UNORM");
    for (const uint32_t value : {0u, 1u, 5u, 27u, 70u, 103u, 116u, 0xFFFFFFFFu}) {
        ConvertParams params;
        params.format = value;
        const auto arguments = directxtex::convertArguments(params, "in.dds");
        ASSERT_FALSE(arguments.has_value()) << value;
        EXPECT_EQ(arguments.error(), ConvertResult::InvalidFormat);
    }
}

struct AdapterCase {
    const char* name;
    const char* help;
    std::vector<std::tuple<uint32_t, GpuVendor, uint32_t, std::string>> expected;
};

const AdapterCase kAdapterCases[] = {
    {"NoMarker", "usage\r\n   0: VID:10DE, PID:1C82 - A\r\n", {}},
    {"TwoAdapters",
     "-gpu <adapter>:\r\nx\r\n<adapter>:\r\n   0: VID:10DE, PID:1C82 - GeForce X\r\n\t1: VID:8086, PID:3e92 - UHD 630\r\n",
     {{0, GpuVendor::Nvidia, 0x1C82, "GeForce X"}, {1, GpuVendor::Intel, 0x3E92, "UHD 630"}}},
    {"UnknownVendorAndLastLineWithoutEnd", "<adapter>:\r\n 2: VID:1234, PID:0001 - Odd\r\n 3: VID:1002, PID:73BF - Radeon",
     {{2, GpuVendor::Unknown, 1, "Odd"}, {3, GpuVendor::AMD, 0x73BF, "Radeon"}}},
    {"BrokenLinesSkipped", "<adapter>:\r\n\r\n garbage\r\n 4: VID:zz\r\n 5: VID:1002, PID:10 - Ok\r\n",
     {{5, GpuVendor::AMD, 0x10, "Ok"}}},
};

class ParseAdaptersTest : public testing::TestWithParam<AdapterCase> {};

TEST_P(ParseAdaptersTest, ReadsTheListAfterTheLastMarker) {
    Converter converter({});
    converter.parseAdapters(GetParam().help);
    ASSERT_EQ(converter.adapters.size(), GetParam().expected.size());
    for (size_t i = 0; i < converter.adapters.size(); ++i) {
        const auto& [index, vendor, device, model] = GetParam().expected[i];
        EXPECT_EQ(converter.adapters[i].adapterIndex, index);
        EXPECT_EQ(converter.adapters[i].vendor.vendor, vendor);
        EXPECT_EQ(converter.adapters[i].deviceId, device);
        EXPECT_EQ(converter.adapters[i].model, model);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseAdaptersTest, testing::ValuesIn(kAdapterCases),
                         [](const testing::TestParamInfo<AdapterCase>& info) { return std::string(info.param.name); });

// Whether process `pid` has ended: gone, or a zombie nobody reaped yet.
bool workerEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), {}};
    const size_t close = text.rfind(')');
    return !stat.is_open() || close == std::string::npos || text.compare(close, 3, ") Z") == 0;
}

// Runs against the stand-in converter beside the test program; its behaviour
// is set through the environment the child inherits.
class ConverterRunTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("converter-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        log_ = folder_ / "argv.jsonl";
        ::setenv("TEXCONV_STANDIN_LOG", log_.c_str(), 1);
        toolFolders_ = {fs::path(STAND_IN_CONVERTER_PATH).parent_path()};
        params_.format = 28;
        params_.outputFolder = folder_ / "out";
    }
    void TearDown() override {
        for (const char* name : {"TEXCONV_STANDIN_LOG", "TEXCONV_STANDIN_EXIT", "TEXCONV_STANDIN_OUTPUT_BYTES",
                                 "TEXCONV_STANDIN_HANG", "TEXCONV_STANDIN_HELP", "TEXCONV_STANDIN_NO_OUTPUT",
                                 "TEXCONV_STANDIN_FORK"}) {
            ::unsetenv(name);
        }
        fs::remove_all(folder_);
    }

    std::vector<std::vector<std::string>> loggedRuns() const {
        std::vector<std::vector<std::string>> runs;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            runs.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
        }
        return runs;
    }

    static std::string readText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
    fs::path log_;
    std::vector<fs::path> toolFolders_;
    ConvertParams params_;
};

TEST_F(ConverterRunTest, FindsTheToolAndItsAdapters) {
    Converter converter(toolFolders_);
    ASSERT_TRUE(converter.found());
    EXPECT_TRUE(converter.toolPath().is_absolute());
    converter.findAdapters();
    ASSERT_EQ(converter.adapters.size(), 2u);
    EXPECT_EQ(converter.adapters[1].model, "Stand-in Adapter One");

    const std::vector<fs::path> elsewhere = {folder_};
    EXPECT_FALSE(Converter(elsewhere).found());
}

TEST_F(ConverterRunTest, ConvertsATextureWithoutAFileThroughATemporaryInput) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 5, 3);
    auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(i * 7);
    }
    Converter converter(toolFolders_);
    converter.convert(hostimg::TextureView(texture), {}, params_);

    EXPECT_EQ(converter.result(), ConvertResult::Completed) << converter.message() << converter.output();
    EXPECT_NE(converter.output().find("stand-in: note on stderr"), std::string::npos);
    const auto runs = loggedRuns();
    ASSERT_EQ(runs.size(), 1u);
    const fs::path input = runs[0].back();
    EXPECT_EQ(input.filename(), "Untitled.dds");
    EXPECT_FALSE(fs::exists(input.parent_path())) << "the temporary input is removed after the run";
    EXPECT_EQ(directxtex::commandLineText(runs[0]), converter.commandLine());

    std::ifstream out(params_.outputFolder / "Untitled_output.dds", std::ios::binary);
    ASSERT_TRUE(out.is_open());
    DdsLoader loader;
    ASSERT_TRUE(loader.canLoad(out));
    loader.load(out, 0);
    ASSERT_EQ(loader.textures.size(), 1u);
    const auto read = loader.textures[0].texture.surfaceData<uint8_t>(0, 0, 0);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read.begin()));
}

// Documents exported through a temporary input (a KTX file, an OpenEXR
// layer, a partial read) each give an output named after the document, in a
// folder of their own, and none replaces another's.
TEST_F(ConverterRunTest, ATemporaryInputTakesTheDocumentsName) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    const fs::path documents[] = {folder_ / "bricks.ktx", folder_ / "sky dome.exr", folder_ / "-cut.png"};
    for (const fs::path& document : documents) {
        Converter converter(toolFolders_);
        converter.convert(hostimg::TextureView(texture), {}, params_, document);
        EXPECT_EQ(converter.result(), ConvertResult::Completed) << converter.message() << converter.output();
    }
    const auto runs = loggedRuns();
    ASSERT_EQ(runs.size(), std::size(documents));
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path input = runs[i].back();
        EXPECT_EQ(input.filename(), documents[i].stem().string() + ".dds");
        EXPECT_NE(input.parent_path(), documents[i].parent_path());
        EXPECT_TRUE(fs::exists(params_.outputFolder / (documents[i].stem().string() + "_output.dds")))
            << documents[i];
    }
    EXPECT_NE(runs[0].back(), runs[1].back());
}

// Exit code 0 is not enough: the output file must have been written by the
// run. An earlier export under the same name does not count, and is kept.
TEST_F(ConverterRunTest, AToolThatWritesNothingFails) {
    ::setenv("TEXCONV_STANDIN_NO_OUTPUT", "1", 1);
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    const fs::path output = params_.outputFolder / "photo_output.dds";
    for (const bool earlierExport : {false, true}) {
        if (earlierExport) {
            fs::create_directories(params_.outputFolder);
            std::ofstream(output) << "earlier export";
            params_.replaceExisting = true;
        }
        Converter converter(toolFolders_);
        converter.convert(hostimg::TextureView(texture), {}, params_, folder_ / "photo.ktx");
        EXPECT_EQ(converter.result(), ConvertResult::Failed) << earlierExport;
        EXPECT_EQ(converter.message(), "The converter ended without writing " + output.string() + ".");
        EXPECT_NE(converter.output().find("stand-in: reading input"), std::string::npos);
    }
    std::ifstream in(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier export");
}

// Stopping a tool that handed the work to a process of its own ends that
// process too, and removes the output file it had begun to write.
TEST_F(ConverterRunTest, StopEndsWhatTheToolStartedAndRemovesItsPartialOutput) {
    ::setenv("TEXCONV_STANDIN_FORK", "1", 1);
    ::setenv("TEXCONV_STANDIN_HANG", "partial", 1);
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 16, 16);
    Converter converter(toolFolders_);
    std::thread worker([&] { converter.convert(hostimg::TextureView(texture), {}, params_, folder_ / "tile.exr"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (converter.output().find("stand-in: writing") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string seen = converter.output();
    // The tool names the file it has begun to write (before it says so).
    const size_t writing = seen.find("stand-in: writing ");
    const fs::path output = writing == std::string::npos ? fs::path()
                                                          : fs::path(seen.substr(writing + 18, seen.find('\n', writing) - writing - 18));
    const bool begun = fs::exists(output);
    converter.stop();
    worker.join();
    ASSERT_NE(writing, std::string::npos) << seen;
    EXPECT_TRUE(begun) << output;
    EXPECT_EQ(converter.result(), ConvertResult::Failed);
    EXPECT_EQ(converter.message(), "The conversion was stopped.");
    EXPECT_FALSE(fs::exists(output)) << "the half-written output is removed";
    const size_t at = seen.find("stand-in: worker ");
    ASSERT_NE(at, std::string::npos) << seen;
    const pid_t forked = pid_t(std::atoi(seen.c_str() + at + 17));
    ASSERT_GT(forked, 0);
    bool ended = false;
    while (!(ended = workerEnded(forked)) && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the tool's worker still runs";
    if (!ended) {
        ::kill(forked, SIGKILL);
    }
}

// The folder the tool was given with "-o" in the last logged run.
fs::path toolFolderOf(const std::vector<std::string>& run) {
    const auto at = std::find(run.begin(), run.end(), "-o");
    return at == run.end() || at + 1 == run.end() ? fs::path() : fs::path(*(at + 1));
}

// A file already at the export's place is replaced only with the user's
// consent: without it nothing runs and the file stays; two documents of one
// stem (x.png, x.tga) do not replace each other's export unasked. With it the
// export replaces the file. The tool writes into a folder of the program's
// own, which is gone afterwards.
TEST_F(ConverterRunTest, AnExistingOutputIsReplacedOnlyWithConsent) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    const fs::path output = params_.outputFolder / "x_output.dds";
    Converter first(toolFolders_);
    first.convert(hostimg::TextureView(texture), {}, params_, folder_ / "x.png");
    ASSERT_EQ(first.result(), ConvertResult::Completed) << first.message() << first.output();
    const std::string exported = readText(output);

    Converter second(toolFolders_);
    second.convert(hostimg::TextureView(texture), {}, params_, folder_ / "x.tga");
    EXPECT_EQ(second.result(), ConvertResult::Failed);
    EXPECT_EQ(second.message(), output.string() + " already exists; it was left as it was.");
    EXPECT_EQ(loggedRuns().size(), 1u) << "nothing ran for the second export";

    std::ofstream(output, std::ios::trunc) << "earlier export";
    params_.replaceExisting = true;
    Converter agreed(toolFolders_);
    agreed.convert(hostimg::TextureView(texture), {}, params_, folder_ / "x.tga");
    EXPECT_EQ(agreed.result(), ConvertResult::Completed) << agreed.message() << agreed.output();
    EXPECT_EQ(readText(output), exported);
    const auto runs = loggedRuns();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        const fs::path toolFolder = toolFolderOf(run);
        EXPECT_NE(toolFolder, params_.outputFolder);
        EXPECT_FALSE(fs::exists(toolFolder)) << toolFolder;
    }
    // Only the export itself is in the output folder: no temporary file stays.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(params_.outputFolder)) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<fs::path>{"x_output.dds"});
}

// A conversion stopped while the tool writes its output leaves the earlier
// export the user agreed to replace as it was, and nothing of the run behind.
TEST_F(ConverterRunTest, StopLeavesAnEarlierOutputAsItWas) {
    ::setenv("TEXCONV_STANDIN_HANG", "partial", 1);
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 16, 16);
    const fs::path output = params_.outputFolder / "c_output.dds";
    fs::create_directories(params_.outputFolder);
    std::ofstream(output) << "earlier export";
    params_.replaceExisting = true;
    Converter converter(toolFolders_);
    std::thread worker([&] { converter.convert(hostimg::TextureView(texture), {}, params_, folder_ / "c.png"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (converter.output().find("stand-in: writing") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string seen = converter.output();
    converter.stop();
    worker.join();
    ASSERT_NE(seen.find("stand-in: writing"), std::string::npos) << seen;
    EXPECT_EQ(converter.result(), ConvertResult::Failed);
    EXPECT_EQ(converter.message(), "The conversion was stopped.");
    EXPECT_EQ(readText(output), "earlier export");
    const auto runs = loggedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(fs::exists(toolFolderOf(runs[0]))) << "the private folder is removed";
    EXPECT_EQ(std::distance(fs::directory_iterator(params_.outputFolder), fs::directory_iterator()), 1);
}

// Every conversion logs the tool and its command line at info level.
TEST_F(ConverterRunTest, LogsTheCommandLine) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    LogCapture log;
    Converter converter(toolFolders_);
    converter.convert(hostimg::TextureView(texture), {}, params_);
    ASSERT_FALSE(converter.commandLine().empty());
    EXPECT_NE(log.text().find("info: Converter command line: " + converter.toolPath().string() + " " +
                              converter.commandLine()),
              std::string::npos)
        << log.text();
}

TEST_F(ConverterRunTest, PassesPathsWithBlanksAndLeadingDashWhole) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    const fs::path input = folder_ / "-my file.dds";
    ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), input));
    params_.outputFolder = folder_ / "out put";
    Converter converter(toolFolders_);
    converter.convert(hostimg::TextureView(texture), input, params_);

    EXPECT_EQ(converter.result(), ConvertResult::Completed) << converter.message() << converter.output();
    const auto runs = loggedRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The tool writes into the converter's own folder, which is gone afterwards.
    ConvertParams ran = params_;
    ran.outputFolder = toolFolderOf(runs[0]);
    const auto expected = directxtex::convertArguments(ran, input);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(runs[0], *expected);
    EXPECT_TRUE(fs::exists(folder_ / "out put" / "-my file_output.dds"));
}

TEST_F(ConverterRunTest, CapturesLargeInterleavedOutputWhole) {
    ::setenv("TEXCONV_STANDIN_OUTPUT_BYTES", "200000", 1);
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    Converter converter(toolFolders_);
    converter.convert(hostimg::TextureView(texture), {}, params_);

    EXPECT_EQ(converter.result(), ConvertResult::Completed);
    const std::string output = converter.output();
    EXPECT_EQ(std::count(output.begin(), output.end(), 'o') + std::count(output.begin(), output.end(), 'e') >= 200000,
              true);
    EXPECT_NE(output.find("stand-in: wrote"), std::string::npos);
}

TEST_F(ConverterRunTest, FailuresAreReportedAsFailures) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    ::setenv("TEXCONV_STANDIN_EXIT", "3", 1);
    Converter exits(toolFolders_);
    exits.convert(hostimg::TextureView(texture), {}, params_);
    EXPECT_EQ(exits.result(), ConvertResult::Failed);
    EXPECT_EQ(exits.message(), "The converter ended with exit code 3.");
    // The output folder was made for the export: a failed one takes it away.
    EXPECT_FALSE(fs::exists(params_.outputFolder));

    const std::vector<fs::path> elsewhere = {folder_};
    Converter missing(elsewhere);
    missing.convert(hostimg::TextureView(texture), {}, params_);
    EXPECT_EQ(missing.result(), ConvertResult::Failed);
    EXPECT_FALSE(fs::exists(params_.outputFolder));

    Converter unwritable(toolFolders_);
    const hostimg::UniqueTexture threeChannel = viewer_test::makeTexture(pixtype::Format::R8G8B8_UNORM, 2, 2);
    unwritable.convert(hostimg::TextureView(threeChannel), {}, params_);
    EXPECT_EQ(unwritable.result(), ConvertResult::Failed);
    EXPECT_FALSE(fs::exists(params_.outputFolder));
    EXPECT_EQ(loggedRuns().size(), 1u) << "only the first converter ran the tool";

    // A folder that was there before stays, empty or not.
    fs::create_directories(params_.outputFolder);
    Converter again(toolFolders_);
    again.convert(hostimg::TextureView(texture), {}, params_);
    EXPECT_EQ(again.result(), ConvertResult::Failed);
    EXPECT_TRUE(fs::is_directory(params_.outputFolder));
}

TEST_F(ConverterRunTest, InvalidFormatOrOutputFolderRunsNothing) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    Converter invalid(toolFolders_);
    params_.format = 1;
    invalid.convert(hostimg::TextureView(texture), {}, params_);
    EXPECT_EQ(invalid.result(), ConvertResult::InvalidFormat);
    EXPECT_FALSE(fs::exists(params_.outputFolder));

    Converter noFolder(toolFolders_);
    params_.format = 28;
    params_.outputFolder = folder_ / "missing" / "deeper";
    noFolder.convert(hostimg::TextureView(texture), {}, params_);
    EXPECT_EQ(noFolder.result(), ConvertResult::CreateDirectoryFailed);
    EXPECT_TRUE(loggedRuns().empty());
}

// Whether the stop lands before the tool starts or while it hangs, the run
// ends as a failure instead of waiting forever.
TEST_F(ConverterRunTest, StopEndsAHangingConversion) {
    ::setenv("TEXCONV_STANDIN_HANG", "1", 1);
    hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 2, 2);
    Converter converter(toolFolders_);
    std::thread worker([&] { converter.convert(hostimg::TextureView(texture), {}, params_); });
    converter.stop();
    worker.join();
    EXPECT_EQ(converter.result(), ConvertResult::Failed);
    EXPECT_EQ(converter.message(), "The conversion was stopped.");
    EXPECT_FALSE(fs::exists(params_.outputFolder)) << "the folder made for the export";
}

} // namespace
