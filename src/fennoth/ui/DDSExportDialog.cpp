#include "fennoth/ui/DDSExportDialog.h"
#include "vandril/core/Logger.h"

#include "fennoth/convert/FormatArguments.h"
#include "fennoth/document/Document.h"
#include "fennoth/ui/DialogButtons.h"
#include "vandril/app/FileDialog.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/TaskManager.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <chrono>
#include <cstring>

namespace ui {

namespace {

uint64_t nextPowerOfTwo(uint64_t value) { return value == 0 ? 0 : std::bit_ceil(value); }

bool isBc1To3(uint32_t format) {
    return format == 71 || format == 72 || format == 74 || format == 75 || format == 77 || format == 78;
}

const char* const kFlips[] = {"None", "Horizontal", "Vertical", "Horz & Vert"};
const char* const kWraps[] = {"Clamp", "Wrap", "Mirror"};
const char* const kFilters[] = {"Point", "Linear", "Cubic", "Fant", "Box", "Triangle", "PointDither", "LinearDither",
                                "CubicDither", "FantDither", "BoxDither", "TriangleDither", "PointDitherDiffusion",
                                "LinearDitherDiffusion", "CubicDitherDiffusion", "FantDitherDiffusion",
                                "BoxDitherDiffusion", "TriangleDitherDiffusion", "Default"};
const char* const kWeightings[] = {"Uniform", "Perceptual"};
const char* const kBc7Modes[] = {"Default", "Max", "Quick"};
const char* const kChannels[] = {"Red", "Green", "Blue", "Alpha", "Luminance"};
const char* const kFeatureLevels[] = {"9.1", "9.2", "9.3", "10.0", "10.1", "11.0", "11.1", "12.0", "12.1"};

void separator() {
    ImGui::Separator();
    ImGui::NewLine();
}

void flagBox(const char* label, uint8_t& flags, uint8_t bit) {
    bool set = (flags & bit) != 0;
    if (ImGui::Checkbox(label, &set)) {
        flags = set ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
    }
}

} // namespace

const std::vector<uint32_t>& DDSExportDialog::formatRows() {
    static const std::vector<uint32_t> rows = [] {
        std::vector<uint32_t> values;
        for (uint32_t value = 0; value < 256; ++value) {
            if (directxtex::dxgiFormatArgument(value) != nullptr) {
                values.push_back(value);
            }
        }
        return values;
    }();
    return rows;
}

DDSExportDialog::DDSExportDialog(const hostimg::TextureView& texture, const std::filesystem::path& path,
                                 TaskManager& taskManager, std::span<const std::filesystem::path> searchFolders,
                                 platform::ProcessLauncher& launcher)
    : view(texture), documentPath(path), tasks(taskManager), converter(searchFolders, launcher), launcher_(launcher) {
    // The help run has a time limit of its own; the main thread only polls it.
    helpFuture = tasks.addTask(0, [this, stop = helpStop_.get_token()] { converter.findAdapters(stop); });
    const hostimg::Extent3D& extent = view.mipExtent(0);
    params.width = extent.width;
    params.height = extent.height;
    params.generateMips = view.mips() > 1;
    params.mipLevels = view.mips();
    params.srgbMode = pixtype::pixelFormatInfo(view.format()).isSRGB ? 1 : 0;
    params.format = formatRows()[0];
    params.outputFolder = documentPath.empty() ? std::filesystem::current_path() : documentPath.parent_path();
    const std::string folder = params.outputFolder.string();
    if (folder.size() < outputPath.size()) {
        std::memcpy(outputPath.data(), folder.data(), folder.size());
    } else {
        // Never copied past the buffer: the field starts empty and says why.
        params.outputFolder.clear();
        folderMessage = "The output folder is too long to edit here; enter a shorter one.";
    }
    for (uint32_t value : formatRows()) {
        formatNames_.push_back(std::string("DXGI_FORMAT_") + directxtex::dxgiFormatArgument(value));
    }
}

DDSExportDialog::~DDSExportDialog() {
    stopWork();
    if (helpFuture.valid()) {
        helpFuture.wait();
    }
    if (future.valid()) {
        future.wait();
    }
}

void DDSExportDialog::stopWork() {
    helpStop_.request_stop();
    converter.stop();
}

void DDSExportDialog::returnToFormWhenStopped() {
    if (future.valid()) {
        if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        future.get();
    }
    converter.reset();
    cancelling = false;
    started = false;
}

void DDSExportDialog::open() { ImGui::OpenPopup(kTitle); }

bool DDSExportDialog::converterReady() {
    if (helpFuture.valid() && helpFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        helpFuture.get();
    }
    return !helpFuture.valid();
}

std::string DDSExportDialog::convertingText(std::chrono::steady_clock::duration time) {
    const auto halfSeconds = std::chrono::duration_cast<std::chrono::milliseconds>(time).count() / 500;
    return fmt::format("Converting {0:.^{1}}", '.', int(halfSeconds % 3 + 1));
}

std::filesystem::path DDSExportDialog::documentInput(const Document& document) {
    const ImageLoader* reader = document.loadedImage.get();
    // The tool reads the whole file: an OpenEXR file whose layers became
    // several textures, a read that stopped part-way (status Failed with a
    // partial texture) or a KTX file (which the tool does not take) would not
    // give what is shown.
    if (reader == nullptr || document.path.empty() || reader->status != ImageLoader::Status::Loaded ||
        document.textures.size() != 1 || reader->type() == ImageFileType::Ktx) {
        return {};
    }
    return document.path;
}

bool DDSExportDialog::mayExport() {
    replaceMessage.clear();
    params.replaceExisting = false;
    if (!inputPath.empty()) {
        // The converter reads the file by its name, and the form's size and
        // mip count come from the texture shown: a file replaced or written
        // since would be converted as something it is not.
        const auto now = platform::fileIdentity(inputPath, true);
        if (!now || !inputIdentity || *now != *inputIdentity) {
            replaceMessage = fmt::format("File '{}' changed since it was opened; open it again to export it.",
                                         inputPath.string());
            if (consoleLogger) {
                consoleLogger->error("{}", replaceMessage);
            }
            return false;
        }
    }
    const std::filesystem::path target = directxtex::exportPathFor(params, inputPath, documentPath);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        return true;
    }
    const std::optional<bool> replace = askToReplace(target, launcher_);
    if (!replace) {
        replaceMessage = fmt::format("{} already exists, and the question whether to replace it could not be asked.",
                                     target.filename().string());
        return false;
    }
    params.replaceExisting = *replace;
    return *replace;
}

void DDSExportDialog::applySize(uint64_t enteredWidth, uint64_t enteredHeight) {
    params.width = params.forcePow2 ? nextPowerOfTwo(enteredWidth) : enteredWidth;
    params.height = params.forcePow2 ? nextPowerOfTwo(enteredHeight) : enteredHeight;
}

uint64_t DDSExportDialog::maxMipLevels() const {
    // A size of 0 keeps the input's: never log2(0).
    const uint64_t smaller = std::min(params.width, params.height);
    return smaller == 0 ? 1 : uint64_t(std::bit_width(smaller));
}

void DDSExportDialog::setGenerateMips(bool generate) {
    params.generateMips = generate;
    // The slider starts at the document's level count, which for a document
    // without a full chain would make ticking the box export no more levels
    // than it has. A count the user chose above that is kept.
    const uint64_t full = maxMipLevels();
    if (generate && view.mips() < full && params.mipLevels <= view.mips()) {
        params.mipLevels = full;
    }
}

void DDSExportDialog::draw() {
    ImGui::OpenPopup(kTitle);
    // The user can neither resize nor move the dialog, and its content
    // changes (the waiting line, then the form, whose options come and go,
    // then the output): it fits its content every frame, centred.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModalDialog(kTitle, nullptr,
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    if (cancelling) {
        returnToFormWhenStopped();
    }
    if (!converterReady()) {
        ImGui::TextUnformatted("Looking for the converter...");
    } else if (!started) {
        updateParamsDialog();
    } else {
        updateProgressDialog();
    }
    ImGui::EndPopup();
}

float DDSExportDialog::comboWidth(std::span<const char* const> texts) {
    float widest = 0.0f;
    for (const char* text : texts) {
        widest = std::max(widest, std::ceil(ImGui::CalcTextSize(text).x));
    }
    return widest + 4.0f * ImGui::GetStyle().FramePadding.x + ImGui::GetFontSize();
}

void DDSExportDialog::updateParamsDialog() {
    std::vector<const char*> names;
    for (const std::string& name : formatNames_) {
        names.push_back(name.c_str());
    }
    std::vector<const char*> adapterNames;
    for (const GpuAdapterInfo& adapter : converter.adapters) {
        adapterNames.push_back(adapter.model.c_str());
    }
    if (formatComboWidth == 0.0f) {
        formatComboWidth = comboWidth(names);
        adapterComboWidth = comboWidth(adapterNames);
    }
    ImGui::SetNextItemWidth(formatComboWidth);
    if (ImGui::Combo("Format", &formatIndex, names.data(), int(names.size()))) {
        params.format = formatRows()[size_t(formatIndex)];
    }
    separator();
    ImGui::InputText("Output Path", outputPath.data(), outputPath.size());
    params.outputFolder = std::string(outputPath.data(), strnlen(outputPath.data(), outputPath.size()));
    if (!folderMessage.empty()) {
        ImGui::TextUnformatted(folderMessage.c_str());
    }
    separator();
    bool sizeChanged = ImGui::Checkbox("Force Power of 2", &params.forcePow2);
    uint64_t entered[2] = {params.width, params.height};
    const uint64_t step = 1;
    sizeChanged = ImGui::InputScalarN("Size", ImGuiDataType_U64, entered, 2, &step, &step, "%llu") || sizeChanged;
    if (sizeChanged) {
        applySize(entered[0], entered[1]);
    }
    bool generateMips = params.generateMips;
    if (ImGui::Checkbox("Generate Mips", &generateMips)) {
        setGenerateMips(generateMips);
    }
    if (params.generateMips) {
        const uint64_t low = 1;
        const uint64_t high = maxMipLevels();
        ImGui::SliderScalar("Mip Levels", ImGuiDataType_U64, &params.mipLevels, &low, &high, "%llu");
    }
    separator();
    int flip = params.flip / 2;
    if (ImGui::Combo("Flip", &flip, kFlips, 4)) {
        params.flip = uint8_t(flip * 2);
    }
    ImGui::Combo("Wrap Mode", &params.wrapMode, kWraps, 3);
    ImGui::Combo("Image Filter", &params.filter, kFilters, 19);
    ImGui::Checkbox("Use X2 Bias", &params.x2Bias);
    if (isBc1To3(params.format)) {
        separator();
        ImGui::Combo("Compression Weighting", &params.compressionWeighting, kWeightings, 2);
        ImGui::Checkbox("Use dithering", &params.dither);
    } else if (params.format == 98 || params.format == 99) {
        separator();
        ImGui::Combo("BC7 Compression Setting", &params.bc7Mode, kBc7Modes, 3);
        ImGui::InputFloat("Alpha Error Weighting", &params.alphaWeight, 0.0f, 0.0f, "%.3f",
                          ImGuiInputTextFlags_CharsScientific);
    }
    separator();
    ImGui::Checkbox("Height Map to Normal Map", &params.normalMap);
    if (params.normalMap) {
        ImGui::Combo("Heightmap Channel", &params.normalMapChannel, kChannels, 5);
        flagBox("MirrorU", params.normalMapFlags, 2);
        ImGui::SameLine();
        flagBox("MirrorV", params.normalMapFlags, 4);
        flagBox("Invert Sign", params.normalMapFlags, 8);
        flagBox("Compute Occlusion", params.normalMapFlags, 16);
        ImGui::InputFloat("Normal Map Amplitude", &params.normalMapAmplitude, 0.0f, 0.0f, "%.3f",
                          ImGuiInputTextFlags_CharsScientific);
    }
    separator();
    ImGui::Checkbox("Expand Legacy Luminance Format", &params.expandLuminance);
    ImGui::Checkbox("Correct Bad Tails", &params.badTails);
    separator();
    ImGui::Combo("Feature Level", &params.featureLevel, kFeatureLevels, 9);
    ImGui::SetNextItemWidth(adapterComboWidth);
    ImGui::Combo("Adapter", &params.adapter, adapterNames.data(), int(adapterNames.size()));
    ImGui::Checkbox("Use GPU", &params.useGpu);
    ImGui::SameLine();
    ImGui::Checkbox("Use multiple threads", &params.multipleThreads);
    ImGui::NewLine();
    if (!replaceMessage.empty()) {
        // Wrapped within the form: it may name a long path.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(replaceMessage.c_str());
        ImGui::PopTextWrapPos();
    }
    switch (drawDialogButtons("Export", "Cancel")) {
    case DialogButton::Confirm:
        params.format = formatRows()[size_t(formatIndex)];
        if (!mayExport()) {
            break;
        }
        started = true;
        future = tasks.addTask(0, [this, input = inputPath, run = params] {
            converter.convert(view, input, run, documentPath);
            return converter.result();
        });
        break;
    case DialogButton::Cancel:
        ImGui::CloseCurrentPopup();
        close();
        break;
    case DialogButton::None:
        break;
    }
}

void DDSExportDialog::updateProgressDialog() {
    if (future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        future.get();
    }
    const directxtex::ConvertResult result = future.valid() ? directxtex::ConvertResult::None : converter.result();
    if (result == directxtex::ConvertResult::Completed) {
        ImGui::TextUnformatted("Convert completed");
    } else if (result != directxtex::ConvertResult::None) {
        const std::string failed = "Convert failed: " + converter.message();
        ImGui::TextUnformatted(failed.c_str());
    } else {
        const std::string text = convertingText(std::chrono::steady_clock::now().time_since_epoch());
        ImGui::TextUnformatted(text.c_str());
    }
    const std::string output = converter.output().substr(0, 3072);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::CalcTextSize(output.c_str()).y + 2.0f * style.FramePadding.y +
                         2.0f * style.WindowPadding.y + style.ScrollbarSize;
    ImGui::BeginChild("##OutputChild", ImVec2(0.0f, height), true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::TextUnformatted(output.c_str(), output.c_str() + output.size());
    ImGui::EndChild();
    if (result != directxtex::ConvertResult::None) {
        ImGui::NewLine();
        if (ImGui::Button("Close")) {
            ImGui::CloseCurrentPopup();
            close();
        }
    } else if (!cancelling) {
        // A tool that never ends must not hold the user here: "Cancel" kills
        // it, and the form comes back once the task has seen it end.
        ImGui::NewLine();
        if (ImGui::Button("Cancel")) {
            converter.stop();
            cancelling = true;
        }
    }
}

} // namespace ui
