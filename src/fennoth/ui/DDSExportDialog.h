#pragma once
// The "Export DDS" dialog: collects the converter's parameters for the shown
// texture, asks before an export replaces an existing file, runs the
// conversion on a worker and shows the tool's output and how the run ended,
// with a "Cancel" that stops the tool and returns to the form while it runs. The converter's "--help" run (its adapter list) also runs on
// a worker; meanwhile the dialog shows "Looking for the converter...".
//
// Threads: constructed, drawn and destroyed on the main thread. The help run
// and the conversion run as TaskManager tasks that capture `this`; the
// destructor waits for both, and while one runs only its future and the
// converter's thread-safe accessors (result, output) are read here.

#include "fennoth/convert/Converter.h"
#include "hostimg/TextureView.h"
#include "platform/filesync/FileSync.h"
#include "vandril/app/UI.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

class Document;
class TaskManager;

namespace ui {

class DDSExportDialog : public UI {
public:
    static constexpr const char* kTitle = "Export DDS";

    // `searchFolders`: where the converter is looked for (the program's own
    // folder). `launcher` runs the converter and the replace question.
    DDSExportDialog(const hostimg::TextureView& texture, const std::filesystem::path& path, TaskManager& taskManager,
                    std::span<const std::filesystem::path> searchFolders,
                    platform::ProcessLauncher& launcher = platform::systemProcessLauncher());
    ~DDSExportDialog() override;

    void open() override;
    void draw() override;

    // The DXGI values of the format list, ascending; row 0 is R32G32B32A32_FLOAT.
    static const std::vector<uint32_t>& formatRows();
    // Width and height after the "Size" fields or "Force Power of 2" changed.
    void applySize(uint64_t enteredWidth, uint64_t enteredHeight);
    // The top of the "Mip Levels" slider: floor(log2(min(width, height))) + 1, at least 1.
    uint64_t maxMipLevels() const;
    // The "Generate Mips" box changed. Ticked on a document with fewer levels
    // than a full chain, the "Mip Levels" slider moves up to the full chain
    // unless the user chose more than the document's levels already.
    void setGenerateMips(bool generate);
    // True once the help run has ended and its adapters are in converter.adapters.
    bool converterReady();
    // Stops the help run and a running conversion (the tool is killed); the
    // tasks then end soon. The application calls it before it waits for its
    // tasks at exit. Main thread.
    void stopWork();
    // "Export" was pressed: whether the conversion may start. When the
    // document's own file is the converter's input, it must still be the
    // file that was opened (inputIdentity: same file, size and modification
    // time); otherwise, and when it is gone, the form says so and nothing
    // starts. A file already
    // at the export's place (directxtex::exportPathFor) is named in the
    // suite's replace question; "Replace" lets the conversion replace it
    // (params.replaceExisting), "Cancel" keeps the form and the file. When
    // the question cannot be asked, the form says so and nothing starts.
    // Main thread; blocks while the question is shown.
    bool mayExport();
    // "Converting " and one to three dots for a monotonic clock reading: the
    // dots grow every half second and start again every 1.5 seconds.
    static std::string convertingText(std::chrono::steady_clock::duration time);
    // The converter's input for `document`'s shown texture (for inputPath):
    // the document's own file when its reader read that file whole into a
    // single texture and the file is not KTX; else empty.
    static std::filesystem::path documentInput(const Document& document);

    hostimg::TextureView view;
    // The document's file: the output folder starts as its folder.
    std::filesystem::path documentPath;
    // The converter's input; empty (the default) writes the shown texture to
    // a fresh temporary file named after the document, so that a layer, a
    // partial read or a composed texture is exported as shown, under the
    // document's name. Set it only for a fully read
    // single-texture file (documentInput).
    std::filesystem::path inputPath;
    // The input file as it was opened (Document::fileIdentity); an input
    // without one is never handed to the converter.
    std::optional<platform::FileIdentity> inputIdentity;
    TaskManager& tasks;
    directxtex::Converter converter;
    directxtex::ConvertParams params;
    std::future<void> helpFuture;
    std::future<directxtex::ConvertResult> future;
    bool started = false;
    // The progress page's "Cancel" was pressed: the form comes back once the
    // stopped conversion has ended.
    bool cancelling = false;
    int32_t formatIndex = 0;
    // The output folder as typed; `params.outputFolder` follows it.
    std::array<char, 1024> outputPath{};
    // Shown on the parameters page when the folder did not fit outputPath.
    std::string folderMessage;
    // Shown on the parameters page when the replace question could not be
    // asked, or when the input file changed since it was opened.
    std::string replaceMessage;
    // Item widths of the two wide combo boxes, set when the form is first
    // drawn: the widest entry, as ImGui measures it, with room for the arrow.
    float formatComboWidth = 0.0f;
    float adapterComboWidth = 0.0f;

    // The widest of `texts` rounded up to whole pixels, plus four times the
    // style's horizontal frame padding and the font size (inside a frame).
    static float comboWidth(std::span<const char* const> texts);

private:
    void updateParamsDialog();
    void updateProgressDialog();
    // After "Cancel": back to the form once the conversion task has ended.
    void returnToFormWhenStopped();
    std::vector<std::string> formatNames_;
    std::stop_source helpStop_;
    platform::ProcessLauncher& launcher_;
};

} // namespace ui
