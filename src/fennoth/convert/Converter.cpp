#include "fennoth/convert/Converter.h"

#include "fennoth/convert/FormatArguments.h"
#include "fennoth/dds/DDSWriter.h"

#include "vandril/core/AtomicFile.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <fmt/format.h>
#include <random>

namespace directxtex {
namespace {

namespace fs = std::filesystem;

bool isBlockCompressed123(uint32_t format) {
    return format == 71 || format == 72 || format == 74 || format == 75 || format == 77 || format == 78;
}

std::string normalMapArgument(const ConvertParams& p) {
    static constexpr char kChannels[] = {'r', 'g', 'b', 'a', 'l'};
    std::string letters;
    if (p.normalMapChannel >= 0 && p.normalMapChannel < 5) {
        letters += kChannels[p.normalMapChannel];
    }
    const bool mirrorU = p.normalMapFlags & 2, mirrorV = p.normalMapFlags & 4;
    if (mirrorU && mirrorV) {
        letters += 'm';
    } else if (mirrorU) {
        letters += 'u';
    } else if (mirrorV) {
        letters += 'v';
    }
    if (p.normalMapFlags & 8) {
        letters += 'i';
    }
    if (p.normalMapFlags & 16) {
        letters += 'o';
    }
    return letters;
}

// A folder of our own in the temporary folder, made fresh so that no earlier
// file (another export, another user's) can stand in for the input.
std::expected<fs::path, std::string> makeTemporaryFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        return std::unexpected(fmt::format("No temporary folder: {}", error.message()));
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path folder = base / fmt::format("fennoth-convert-{:08x}{:08x}", random(), random());
        if (fs::create_directory(folder, error)) {
            return folder;
        }
    }
    return std::unexpected(fmt::format("Could not create a temporary folder in {}: {}", base, error.message()));
}

const GpuVendorInfo& vendorOf(uint32_t pciVendorId) {
    for (const GpuVendorInfo& vendor : gpuVendors) {
        if (vendor.pciVendorId == pciVendorId) {
            return vendor;
        }
    }
    return gpuVendors.back();
}

// Reads a number at `pos` (after blanks and tabs) into `value`; the position
// after it, or npos when there is none.
size_t readNumber(std::string_view line, size_t pos, int base, uint32_t& value) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) {
        return pos;
    }
    const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), value, base);
    return ec == std::errc() ? size_t(end - line.data()) : std::string_view::npos;
}

std::optional<GpuAdapterInfo> parseAdapterLine(std::string_view line) {
    uint32_t index = 0, vendorId = 0, deviceId = 0;
    size_t pos = readNumber(line, 0, 10, index);
    // The colon right after the index is passed over: the next one precedes the vendor id.
    if (pos == std::string_view::npos || (pos = line.find(':', pos + 1)) == std::string_view::npos ||
        (pos = readNumber(line, pos + 1, 16, vendorId)) == std::string_view::npos ||
        (pos = line.find(':', pos)) == std::string_view::npos ||
        (pos = readNumber(line, pos + 1, 16, deviceId)) == std::string_view::npos) {
        return std::nullopt;
    }
    pos = line.find_first_not_of(" \t-", pos);
    const std::string model(pos == std::string_view::npos ? std::string_view() : line.substr(pos));
    return GpuAdapterInfo{index, vendorOf(vendorId), deviceId, model};
}

} // namespace

std::expected<std::vector<std::string>, ConvertResult> convertArguments(const ConvertParams& p, const fs::path& input) {
    std::vector<std::string> a;
    if (p.width != 0) {
        a.insert(a.end(), {"-w", fmt::format("{}", p.width)});
    }
    if (p.height != 0) {
        a.insert(a.end(), {"-h", fmt::format("{}", p.height)});
    }
    // Without "Generate Mips" the export has the top level only.
    a.insert(a.end(), {"-m", fmt::format("{}", p.generateMips ? std::max<uint64_t>(p.mipLevels, 1) : 1)});
    const char* format = dxgiFormatArgument(p.format);
    if (!format) {
        return std::unexpected(ConvertResult::InvalidFormat);
    }
    a.insert(a.end(), {"-f", format});
    if (const char* filter = filterArgument(p.filter)) {
        a.insert(a.end(), {"-if", filter});
    }
    static constexpr const char* kSrgb[] = {nullptr, "-srgbi", "-srgbo", "-srgb"};
    if (p.srgbMode >= 1 && p.srgbMode <= 3) {
        a.emplace_back(kSrgb[p.srgbMode]);
    }
    a.insert(a.end(), {"-ft", "DDS", "-o", p.outputFolder.string(), "-y"});
    if (p.flip & 2) {
        a.emplace_back("-hflip");
    }
    if (p.flip & 4) {
        a.emplace_back("-vflip");
    }
    if (p.separateAlpha) {
        a.emplace_back("-sepalpha");
    }
    if (p.wrapMode == 1 || p.wrapMode == 2) {
        a.emplace_back(p.wrapMode == 1 ? "-wrap" : "-mirror");
    }
    if (p.alphaMode == 1 || p.alphaMode == 2) {
        a.emplace_back(p.alphaMode == 1 ? "-pmalpha" : "-alpha");
    }
    if (p.forcePow2) {
        a.emplace_back("-pow2");
    }
    if (p.normalMap) {
        a.insert(a.end(), {"-nmap", normalMapArgument(p), "-nmapamp", fmt::format("{}", double(p.normalMapAmplitude))});
    }
    const char* level = featureLevelArgument(p.featureLevel);
    a.insert(a.end(), {"-fl", level ? level : ""});
    if (p.badTails) {
        a.emplace_back("-badtails");
    }
    if (p.expandLuminance) {
        a.emplace_back("-xlum");
    }
    a.emplace_back("-dx10");
    if (!p.multipleThreads) {
        a.emplace_back("-singleproc");
    }
    if (p.useGpu) {
        a.insert(a.end(), {"-gpu", fmt::format("{}", p.adapter)});
    } else {
        a.emplace_back("-nogpu");
    }
    if (isBlockCompressed123(p.format)) {
        if (p.compressionWeighting == 0) {
            a.emplace_back("-bcuniform");
        }
        if (p.dither) {
            a.emplace_back("-bcdither");
        }
    }
    if (p.format == 98 || p.format == 99) {
        if (p.bc7Mode == 1 || p.bc7Mode == 2) {
            a.emplace_back(p.bc7Mode == 1 ? "-bcmax" : "-bcquick");
        }
        a.insert(a.end(), {"-aw", fmt::format("{}", double(p.alphaWeight))});
    }
    if (p.x2Bias) {
        a.emplace_back("-x2bias");
    }
    a.insert(a.end(), {"-sx", "_output", input.string()});
    return a;
}

std::string commandLineText(const std::vector<std::string>& arguments) {
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        text += i == 0 ? "" : " ";
        text += arguments[i];
    }
    return text;
}

fs::path outputPathFor(const ConvertParams& params, const fs::path& input) {
    return params.outputFolder / (input.stem().string() + "_output.dds");
}

fs::path temporaryInputName(const fs::path& documentPath) {
    fs::path name = documentPath.stem();
    if (name.empty()) {
        name = "Untitled";
    }
    return name += ".dds";
}

fs::path exportPathFor(const ConvertParams& params, const fs::path& inputPath, const fs::path& documentPath) {
    return outputPathFor(params, inputPath.empty() ? temporaryInputName(documentPath) : inputPath);
}

Converter::Converter(std::span<const fs::path> searchFolders, platform::ProcessLauncher& launcher)
    : searchFolders_(searchFolders.begin(), searchFolders.end()), launcher_(launcher) {
    for (const fs::path& folder : searchFolders) {
        std::error_code error;
        const fs::path candidate = fs::absolute(folder / kToolName, error);
        const fs::file_status status = fs::status(candidate, error);
        constexpr fs::perms kExecutable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        if (!error && fs::is_regular_file(status) && (status.permissions() & kExecutable) != fs::perms::none) {
            toolPath_ = candidate;
            return;
        }
    }
}

void Converter::findAdapters(std::stop_token stop) {
    if (!found()) {
        return;
    }
    ChildProcess help(toolPath_, {"--help"}, launcher_);
    const auto end = help.runCapturingOutput(std::move(stop), kHelpTimeLimit);
    if (end && !end->stopped) {
        parseAdapters(help.output());
    }
}

void Converter::parseAdapters(const std::string& helpOutput) {
    constexpr std::string_view kMarker = "<adapter>:\r\n";
    const size_t marker = helpOutput.rfind(kMarker);
    if (marker == std::string::npos) {
        return;
    }
    const std::string_view text(helpOutput);
    size_t pos = marker + kMarker.size();
    while (pos < text.size()) {
        const size_t lineEnd = text.find("\r\n", pos);
        // The last line counts also without its "\r\n".
        const std::string_view line = text.substr(pos, lineEnd == std::string_view::npos ? lineEnd : lineEnd - pos);
        if (std::optional<GpuAdapterInfo> adapter = parseAdapterLine(line)) {
            adapters.push_back(std::move(*adapter));
        }
        if (lineEnd == std::string_view::npos) {
            break;
        }
        pos = lineEnd + 2;
    }
}

std::string Converter::output() const {
    std::shared_ptr<ChildProcess> process;
    {
        const std::lock_guard lock(processMutex_);
        process = process_;
    }
    return process ? process->output() : std::string();
}

void Converter::stop() {
    const std::lock_guard lock(processMutex_);
    stop_.request_stop();
}

bool Converter::stopRequested() const {
    const std::lock_guard lock(processMutex_);
    return stop_.stop_requested();
}

void Converter::reset() {
    {
        const std::lock_guard lock(processMutex_);
        stop_ = std::stop_source();
        process_.reset();
    }
    message_.clear();
    commandLine_.clear();
    result_.store(ConvertResult::None, std::memory_order_release);
}

void Converter::finish(ConvertResult result, std::string message) {
    message_ = std::move(message);
    result_.store(result, std::memory_order_release);
}

void Converter::convert(const hostimg::TextureView& view, const fs::path& inputPath, const ConvertParams& params,
                        const fs::path& documentPath) {
    try {
        const ConvertResult result = run(view, inputPath, params, documentPath);
        if (result_.load(std::memory_order_relaxed) == ConvertResult::None) {
            finish(result, {});
        }
    } catch (const std::exception& e) {
        finish(ConvertResult::Failed, fmt::format("The conversion failed: {}", e.what()));
    }
}

ConvertResult Converter::run(const hostimg::TextureView& view, const fs::path& inputPath, const ConvertParams& params,
                             const fs::path& documentPath) {
    // Without the input's real path the arguments are checked with a stand-in; the format is what can fail.
    if (const auto check = convertArguments(params, inputPath); !check) {
        finish(check.error(), fmt::format("The format {} has no name on the converter's command line.",
                                          params.format));
        return check.error();
    }
    std::error_code error;
    if (fs::is_directory(params.outputFolder, error)) {
        return runInFolder(view, inputPath, params, documentPath);
    }
    if (!fs::create_directory(params.outputFolder, error)) {
        finish(ConvertResult::CreateDirectoryFailed,
               fmt::format("Could not create the output folder {}: {}", params.outputFolder, error.message()));
        return ConvertResult::CreateDirectoryFailed;
    }
    // A folder made for this export goes again when nothing was exported into
    // it, so a stopped or failed run leaves the user's files as they were.
    struct RemoveIfNothingExported {
        const fs::path& folder;
        ConvertResult result = ConvertResult::Failed;
        ~RemoveIfNothingExported() {
            std::error_code ignored;
            if (result != ConvertResult::Completed && fs::is_empty(folder, ignored) && !ignored) {
                fs::remove(folder, ignored);
            }
        }
    } made{params.outputFolder};
    made.result = runInFolder(view, inputPath, params, documentPath);
    return made.result;
}

ConvertResult Converter::runInFolder(const hostimg::TextureView& view, const fs::path& inputPath,
                                     const ConvertParams& params, const fs::path& documentPath) {
    std::error_code error;
    if (!found()) {
        finish(ConvertResult::Failed, fmt::format("The converter \"{}\" was not found beside the program.", kToolName));
        return ConvertResult::Failed;
    }
    const fs::path target = exportPathFor(params, inputPath, documentPath);
    if (!params.replaceExisting && fs::exists(fs::symlink_status(target, error))) {
        finish(ConvertResult::Failed, fmt::format("{} already exists; it was left as it was.", target));
        return ConvertResult::Failed;
    }
    // The tool works in a fresh folder of our own, input and output: the user's
    // folder changes only when a finished output is moved into place, so a
    // stopped or failed run leaves it as it was. The tool names its output
    // after its input: a temporary input named after the document gives the
    // output the document's name.
    const auto folder = makeTemporaryFolder();
    if (!folder) {
        finish(ConvertResult::Failed, folder.error());
        return ConvertResult::Failed;
    }
    ConvertParams inFolder = params;
    inFolder.outputFolder = *folder / "output";
    const fs::path input = inputPath.empty() ? *folder / temporaryInputName(documentPath) : inputPath;
    ConvertResult result = ConvertResult::Failed;
    std::expected<void, std::string> written;
    if (!fs::create_directory(inFolder.outputFolder, error)) {
        finish(ConvertResult::Failed,
               fmt::format("Could not create the temporary folder {}: {}", inFolder.outputFolder, error.message()));
    } else if (inputPath.empty() && !(written = writeDdsFileReporting(view, input))) {
        finish(ConvertResult::Failed,
               fmt::format("The texture could not be written as the converter's input {}: {}.", input, written.error()));
    } else {
        result = runTool(inFolder, input, target);
        if (result == ConvertResult::Completed) {
            result = putInPlace(outputPathFor(inFolder, input), target, params.replaceExisting);
        }
    }
    fs::remove_all(*folder, error);
    if (error && consoleLogger) {
        consoleLogger->warn("Could not remove the converter's temporary folder {}: {}", *folder, error.message());
    }
    return result;
}

ConvertResult Converter::runTool(const ConvertParams& params, const fs::path& input, const fs::path& target) {
    std::vector<std::string> arguments = *convertArguments(params, input);
    commandLine_ = commandLineText(arguments);
    if (consoleLogger) {
        consoleLogger->info("Converter command line: {} {}", toolPath_, commandLine_);
    }
    const fs::path output = outputPathFor(params, input);
    auto process = std::make_shared<ChildProcess>(toolPath_, std::move(arguments), launcher_);
    std::stop_token stop;
    {
        const std::lock_guard lock(processMutex_);
        process_ = process;
        stop = stop_.get_token();
    }
    const auto end = process->runCapturingOutput(std::move(stop));
    std::error_code error;
    // The folder was empty before the run: a file there is the tool's.
    const bool written = fs::is_regular_file(output, error);
    if (!end) {
        finish(ConvertResult::Failed, fmt::format("The converter could not be started: {}", end.error().message()));
    } else if (end->stopped) {
        finish(ConvertResult::Failed, "The conversion was stopped.");
    } else if (end->exitCode != 0) {
        finish(ConvertResult::Failed, fmt::format("The converter ended with exit code {}.", end->exitCode));
    } else if (!written) {
        finish(ConvertResult::Failed, fmt::format("The converter ended without writing {}.", target));
    } else {
        return ConvertResult::Completed;
    }
    return ConvertResult::Failed;
}

ConvertResult Converter::putInPlace(const fs::path& written, const fs::path& target, bool replace) {
    std::error_code error;
    // A file may have appeared there while the tool ran; it was not agreed to.
    if (!replace && fs::exists(fs::symlink_status(target, error))) {
        finish(ConvertResult::Failed,
               fmt::format("{} was created during the conversion; it was left as it was.", target));
        return ConvertResult::Failed;
    }
    std::ifstream in(written, std::ios::binary);
    if (!in) {
        finish(ConvertResult::Failed, fmt::format("Could not read the converter's output {}.", written));
        return ConvertResult::Failed;
    }
    // The private folder may be on another file system: the bytes are copied
    // to a temporary file beside the target and renamed over it.
    const AtomicWriteResult moved = writeFileAtomically(target, [&in](std::ostream& out) {
        out << in.rdbuf();
        if (in.bad()) {
            out.setstate(std::ios::failbit);
        }
    });
    if (!moved) {
        finish(ConvertResult::Failed, moved.message());
        return ConvertResult::Failed;
    }
    return ConvertResult::Completed;
}

} // namespace directxtex
