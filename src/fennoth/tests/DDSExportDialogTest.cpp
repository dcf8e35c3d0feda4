// The Export DDS dialog on a headless ImGui context with the stand-in
// converter: the help run off the main thread, the defaults and what they put
// on the command line, Force Power of 2 and the mip slider's range, the
// block-compression options per format, the flip choice, the bounded output
// folder, the progress text while a conversion runs, a finished or failed
// export shown as such, and which file the converter is given as input.

#include "platform/testsupport/ScopedEnvironment.h"
#include "fennoth/convert/FormatArguments.h"
#include "fennoth/document/ViewDocument.h"
#include "fennoth/tests/DialogFrames.h"
#include "fennoth/tests/DocumentFixture.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/tests/TgaFiles.h"
#include "fennoth/ui/DDSExportDialog.h"
#include "vandril/core/TaskManager.h"

#include <gtest/gtest.h>
#include <optional>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using P = pixtype::Format;
namespace fs = std::filesystem;

class DDSExportDialogTest : public testing::Test {
protected:
    // Keeps the new texture in the fixture so that it outlives this call. The dialog gets a view
    // of it, the document path (the tests pass an empty path for an unsaved document), the
    // fixture's tasks and the folders to search for the converter.
    std::unique_ptr<ui::DDSExportDialog> make(P format, uint32_t width, uint32_t height, const fs::path& path,
                                              std::span<const fs::path> folders) {
        texture = viewer_test::makeTexture(format, width, height);
        auto dialog = std::make_unique<ui::DDSExportDialog>(hostimg::TextureView(texture), path, tasks, folders);
        return dialog;
    }
    // Matches whole arguments only, so a flag is not found inside a longer one.
    static bool has(const std::vector<std::string>& arguments, const char* argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    }
    // Bypasses the combo: sets the row index to the position of dxgi in formatRows() and sets the
    // parameter itself, so that the drawn combo and the command line name the same format.
    static void selectFormat(ui::DDSExportDialog& dialog, uint32_t dxgi) {
        const auto& rows = ui::DDSExportDialog::formatRows();
        dialog.formatIndex = int32_t(std::find(rows.begin(), rows.end(), dxgi) - rows.begin());
        dialog.params.format = dxgi;
    }

    // Scratch folder that the tests write documents, outputs and converter logs into.
    viewer_test::ScratchFiles files;
    // Two workers, which PoolGate occupies in the tests that need the help run held back.
    TaskManager tasks{2};
    hostimg::UniqueTexture texture;
    // A one-element search list. Tests that need the tool to be absent pass the scratch folder
    // instead.
    const std::vector<fs::path> standIn{fs::path(STAND_IN_CONVERTER_PATH).parent_path()};
};

TEST_F(DDSExportDialogTest, DefaultsAndTheirCommandLine) {
    // A saved sRGB texture: the output folder defaults to the path's folder, and srgbMode 1 puts
    // "-srgbi" on the command line.
    auto dialog = make(P::R8G8B8A8_SRGB, 300, 200, files.folder / "tex.png", standIn);
    EXPECT_EQ(ui::DDSExportDialog::formatRows().size(), 75u);
    EXPECT_EQ(dialog->params.format, 2u); // DXGI_FORMAT_R32G32B32A32_FLOAT
    EXPECT_EQ(dialog->params.filter, 18); // "Default"
    EXPECT_EQ(dialog->params.featureLevel, 6); // "11.1"
    EXPECT_EQ(dialog->params.srgbMode, 1);
    EXPECT_EQ(dialog->params.outputFolder, files.folder);
    EXPECT_EQ(std::string(dialog->outputPath.data()), files.folder.string());
    // Builds argv without running anything, so the defaults can be checked as the converter would
    // see them.
    const auto arguments = directxtex::convertArguments(dialog->params, files.folder / "tex.png");
    ASSERT_TRUE(arguments.has_value());
    EXPECT_TRUE(has(*arguments, "-srgbi"));
    EXPECT_TRUE(has(*arguments, "R32G32B32A32_FLOAT"));
    EXPECT_TRUE(has(*arguments, "11.1"));

    // An unsaved UNORM texture: with no path, the folder falls back to the working directory, and
    // srgbMode is 0.
    auto unsaved = make(P::R8G8B8A8_UNORM, 4, 4, {}, standIn);
    EXPECT_EQ(unsaved->params.srgbMode, 0);
    EXPECT_EQ(unsaved->params.outputFolder, fs::current_path());
}

TEST_F(DDSExportDialogTest, ForcePowerOfTwoAndMipLevels) {
    auto dialog = make(P::R8G8B8A8_UNORM, 300, 200, files.folder / "tex.png", standIn);
    // Until the help run ends, the dialog shows only the waiting line (see
    // LooksForTheConverterWithoutBlocking), so the form's controls cannot be clicked before this.
    dialog->helpFuture.wait();
    // Labels are matched with their spaces removed, as in "ForcePowerof2".
    viewer_test::DialogFrames frames(*dialog);
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ForcePowerof2"));
    EXPECT_TRUE(dialog->params.forcePow2);
    // Each side rounds up to the next power of two: 300 becomes 512 and 200 becomes 256.
    EXPECT_EQ(dialog->params.width, 512u);
    EXPECT_EQ(dialog->params.height, 256u);
    // The expected counts follow the shorter side: 256 halves to 1 in eight steps, giving 9
    // levels.
    EXPECT_EQ(dialog->maxMipLevels(), 9u);
    dialog->applySize(512, 0); // 0 keeps the input's size; the slider never takes log2(0)
    EXPECT_EQ(dialog->maxMipLevels(), 1u);
    dialog->params.forcePow2 = false;
    dialog->applySize(300, 200);
    EXPECT_EQ(dialog->params.width, 300u);
    // With the rounding off, the shorter side is 200, and 200, 100, 50, 25, 12, 6, 3, 1 is 8
    // levels.
    EXPECT_EQ(dialog->maxMipLevels(), 8u);
}

// Ticking Generate Mips asks for mips: on a document with fewer levels than
// a full chain, the slider then starts at the full chain (and the converter
// gets it); the user may lower it. A document with a chain of its own starts
// ticked at its own level count, and ticking again keeps what was chosen.
TEST_F(DDSExportDialogTest, TickingGenerateMipsStartsTheSliderAtTheFullChain) {
    // One row per document shape: its size and mip count, the clicks on the checkbox, a slider
    // value to set after the first click, and the level count expected at the end.
    struct Case {
        const char* name;
        uint32_t width, height, mips;
        std::vector<const char*> clicks; // "Generate Mips" clicks
        uint64_t chosenBefore;            // set between the clicks when not 0
        uint64_t levels;
    };
    // Worked cases: 300 x 200 gives 8 levels from its shorter side, and 64 x 64 gives 7. A 3-level
    // 16 x 16 starts ticked; unticking and ticking again moves it to the full 5. The lowered case
    // ticks to 5, sets 2, then unticks and ticks, and 2 remains.
    const Case cases[] = {
        {"one level, ticked", 300, 200, 1, {"GenerateMips"}, 0, 8},
        {"one level, square", 64, 64, 1, {"GenerateMips"}, 0, 7},
        {"one level of 1 x 1", 1, 1, 1, {"GenerateMips"}, 0, 1},
        {"part of a chain, unticked and ticked", 16, 16, 3, {"GenerateMips", "GenerateMips"}, 0, 5},
        {"full chain, unticked and ticked", 16, 16, 5, {"GenerateMips", "GenerateMips"}, 0, 5},
        {"lowered, unticked and ticked", 16, 16, 1, {"GenerateMips", "GenerateMips", "GenerateMips"}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh texture and dialog for each case, so that no state from one case's clicks
        // carries into the next.
        texture = viewer_test::makeTexture(P::R8G8B8A8_UNORM, c.width, c.height, 1, c.mips);
        ui::DDSExportDialog dialog(hostimg::TextureView(texture), files.folder / "tex.png", tasks, standIn);
        dialog.helpFuture.wait();
        viewer_test::DialogFrames frames(dialog);
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, c.clicks[i]));
            // Stands in for the user moving the slider between the first tick and the untick that
            // follows.
            if (i == 0 && c.chosenBefore != 0) {
                dialog.params.mipLevels = c.chosenBefore;
            }
        }
        EXPECT_TRUE(dialog.params.generateMips);
        EXPECT_EQ(dialog.params.mipLevels, c.levels);
        const auto arguments = directxtex::convertArguments(dialog.params, files.folder / "tex.png");
        ASSERT_TRUE(arguments.has_value());
        // The level count must be the argument right after "-m", so both positions are checked
        // before the value is read.
        const auto m = std::find(arguments->begin(), arguments->end(), "-m");
        ASSERT_NE(m, arguments->end());
        ASSERT_NE(m + 1, arguments->end());
        EXPECT_EQ(*(m + 1), std::to_string(c.levels));
    }
}

TEST_F(DDSExportDialogTest, CompressionOptionsFollowTheChosenFormat) {
    struct Case {
        uint32_t format;
        bool bc1To3, bc7;
    };
    // Each row pairs a DXGI value with which option group should be drawn: the BC1 to BC3 options,
    // the BC7 options, or neither.
    const Case cases[] = {
        {71, true, false},  // BC1_UNORM
        {78, true, false},  // BC3_UNORM_SRGB
        {98, false, true},  // BC7_UNORM
        {99, false, true},  // BC7_UNORM_SRGB
        {28, false, false}, // R8G8B8A8_UNORM
        {80, false, false}, // BC4_UNORM
    };
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, files.folder / "tex.png", standIn);
    dialog->helpFuture.wait();
    viewer_test::DialogFrames frames(*dialog);
    for (const Case& c : cases) {
        // The same dialog is reused across the cases, so each row also checks that options drawn
        // for the previous format disappear.
        selectFormat(*dialog, c.format);
        // A plain frame first; the sized frame below is the one whose text is read.
        frames.frame();
        // The window's default width clips long labels: this frame widens it.
        frames.imgui.bareFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            dialog->draw();
        });
        // The window's text is read with its spaces removed, which is why the labels below are
        // written run together.
        const std::string text = frames.text(ui::DDSExportDialog::kTitle);
        // The format and the whole text are streamed into the failure message, so a miss shows
        // which row failed and what was drawn.
        EXPECT_EQ(text.find("CompressionWeighting") != std::string::npos, c.bc1To3) << c.format << text;
        EXPECT_EQ(text.find("Usedithering") != std::string::npos, c.bc1To3) << c.format;
        EXPECT_EQ(text.find("BC7CompressionSetting") != std::string::npos, c.bc7) << c.format << text;
        EXPECT_EQ(text.find("AlphaErrorWeighting") != std::string::npos, c.bc7) << c.format;
    }
}

TEST_F(DDSExportDialogTest, HorzAndVertFlipsBothWays) {
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, files.folder / "tex.png", standIn);
    dialog->helpFuture.wait();
    viewer_test::DialogFrames frames(*dialog);
    // The Flip combo shows "None"; its list opens as a popup of its own.
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "None"));
    ASSERT_TRUE(frames.click("##Combo", "Horz&Vert"));
    // The popup's entry sets flip directly; the number is only compared here, and the command line
    // below shows what it means.
    EXPECT_EQ(dialog->params.flip, 6);
    const auto arguments = directxtex::convertArguments(dialog->params, files.folder / "tex.png");
    ASSERT_TRUE(arguments.has_value());
    // Both flips must be present and adjacent, "-hflip" followed by "-vflip".
    const auto hflip = std::find(arguments->begin(), arguments->end(), "-hflip");
    ASSERT_NE(hflip, arguments->end());
    ASSERT_NE(hflip + 1, arguments->end());
    EXPECT_EQ(*(hflip + 1), "-vflip");
}

TEST_F(DDSExportDialogTest, TheProgressDotsCycleEveryOneAndAHalfSeconds) {
    using std::chrono::milliseconds;
    // The fourth entry wraps back to one dot, so the cycle is three steps of half a second.
    const char* expected[] = {"Converting .", "Converting ..", "Converting ...", "Converting ."};
    for (int half = 0; half < 4; ++half) {
        // Each time is 1 ms short of the next half second: 499, 999, 1499 and 1999 ms give 1, 2, 3
        // and then 1 dot.
        EXPECT_EQ(ui::DDSExportDialog::convertingText(milliseconds(500 * half + 499)), expected[half]) << half;
    }
}

TEST_F(DDSExportDialogTest, ShowsConvertingWithoutCloseWhileTheToolRuns) {
    const testing_support::ScopedEnvironment hang("TEXCONV_STANDIN_HANG", "1");
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, {}, standIn);
    dialog->helpFuture.wait();
    // outputPath is a char buffer, and snprintf cuts anything longer than the buffer rather than
    // writing past it.
    std::snprintf(dialog->outputPath.data(), dialog->outputPath.size(), "%s", (files.folder / "out").c_str());
    selectFormat(*dialog, 28);
    viewer_test::DialogFrames frames(*dialog);
    // This click starts the export, as the started flag and the future in the tests below show.
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
    frames.frame();
    const std::string text = frames.text(ui::DDSExportDialog::kTitle);
    const size_t at = text.find("Converting.");
    ASSERT_NE(at, std::string::npos) << text;
    // "Converting" is 10 characters, so at + 10 is the first dot; counting the run of dots from
    // there allows for any phase of the cycle.
    const size_t dots = text.find_first_not_of('.', at + 10) - (at + 10);
    EXPECT_GE(dots, 1u);
    EXPECT_LE(dots, 3u);
    // No Close button is offered while the tool runs.
    EXPECT_EQ(text.find("Close"), std::string::npos) << text;
    EXPECT_EQ(text.find("Convertcompleted"), std::string::npos) << text;
    // Closing the dialog stops the hanging tool.
    dialog.reset();
}

// A converter that never ends does not hold the user: the progress page's
// "Cancel" kills it and brings the form back, and the next export runs.
TEST_F(DDSExportDialogTest, CancelStopsAHungConverterAndReturnsToTheForm) {
    // Held in an optional so that the hang can be lifted partway through the test, before the
    // second export.
    std::optional<testing_support::ScopedEnvironment> hang(std::in_place, "TEXCONV_STANDIN_HANG", "1");
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, {}, standIn);
    dialog->helpFuture.wait();
    std::snprintf(dialog->outputPath.data(), dialog->outputPath.size(), "%s", (files.folder / "out").c_str());
    selectFormat(*dialog, 28);
    viewer_test::DialogFrames frames(*dialog);
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
    frames.frame();
    ASSERT_NE(frames.text(ui::DDSExportDialog::kTitle).find("Converting"), std::string::npos);
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "Cancel"));
    // The Cancel on the progress page must ask the converter to stop, not only hide the page.
    EXPECT_TRUE(dialog->converter.stopRequested());
    hang.reset(); // the next export must not hang
    // Waits only when a run is still pending, so the form is checked after the killed tool has
    // ended.
    if (dialog->future.valid()) {
        dialog->future.wait(); // ends because the tool was killed
    }
    frames.frame();
    EXPECT_FALSE(frames.closed());
    // Back on the form with started cleared, and the chosen format kept for the retry.
    EXPECT_FALSE(dialog->started);
    const std::string form = frames.text(ui::DDSExportDialog::kTitle);
    EXPECT_NE(form.find("ExportCancel"), std::string::npos) << form;
    EXPECT_EQ(form.find("Converting"), std::string::npos) << form;
    EXPECT_EQ(dialog->params.format, 28u);

    // Without the hang variable, the same dialog exports again and finishes.
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
    ASSERT_TRUE(dialog->future.valid());
    dialog->future.wait();
    EXPECT_EQ(dialog->converter.result(), directxtex::ConvertResult::Completed) << dialog->converter.message();
    frames.frame();
    EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("Convertcompleted"), std::string::npos);
}

TEST_F(DDSExportDialogTest, LooksForTheConverterWithoutBlocking) {
    // Every worker held: the help run cannot start, and the frames still go on.
    viewer_test::PoolGate gate(tasks);
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, files.folder / "tex.png", standIn);
    viewer_test::DialogFrames frames(*dialog);
    frames.frame();
    EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("Lookingfortheconverter..."), std::string::npos)
        << frames.text(ui::DDSExportDialog::kTitle);
    // The form, with its Format combo, is not drawn until the help is known.
    EXPECT_EQ(frames.text(ui::DDSExportDialog::kTitle).find("Format"), std::string::npos);
    gate.open();
    dialog->helpFuture.wait();
    frames.frame();
    EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("Format"), std::string::npos)
        << frames.text(ui::DDSExportDialog::kTitle);
    EXPECT_EQ(dialog->converter.adapters.size(), 2u);
}

TEST_F(DDSExportDialogTest, OpensAtASizeThatShowsTheWholeForm) {
    // The first frames show the waiting line alone; the form that follows,
    // with its tallest options ticked, fits without scrolling, centred.
    viewer_test::PoolGate gate(tasks);
    // Built while the pool is gated, so the first frame draws only the waiting line before the
    // form appears.
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, files.folder / "tex.png", standIn);
    viewer_test::DialogFrames frames(*dialog);
    const ImVec2 display(1280.0f, 720.0f);
    // A fixed display, so that the centring checks below have known midpoints: 640 and 360.
    ImGui::GetIO().DisplaySize = display;
    frames.frame();
    gate.open();
    dialog->helpFuture.wait();
    // Each form is checked both without and with the normal-map options, the taller of the two
    // layouts.
    for (const bool normalMap : {false, true}) {
        dialog->params.normalMap = normalMap;
        frames.frame();
        const ImGuiWindow* window = ImGui::FindWindowByName(ui::DDSExportDialog::kTitle);
        ASSERT_NE(window, nullptr);
        // Fitting means no scrollbars, no scroll range, and a window at least as large as its
        // ideal content.
        EXPECT_FALSE(window->ScrollbarY) << normalMap;
        EXPECT_FALSE(window->ScrollbarX) << normalMap;
        EXPECT_EQ(window->ScrollMax.y, 0.0f) << normalMap;
        EXPECT_GE(window->Size.x, window->ContentSizeIdeal.x) << normalMap;
        EXPECT_GE(window->Size.y, window->ContentSizeIdeal.y) << normalMap;
        // Within a pixel of the display's centre on both axes.
        EXPECT_NEAR(window->Pos.x + window->Size.x / 2.0f, display.x / 2.0f, 1.0f) << normalMap;
        EXPECT_NEAR(window->Pos.y + window->Size.y / 2.0f, display.y / 2.0f, 1.0f) << normalMap;
        const std::string text = frames.text(ui::DDSExportDialog::kTitle);
        EXPECT_NE(text.find("ExportCancel"), std::string::npos) << text;
        // The format combo is as wide as its widest entry: the preselected
        // name shows whole before the label.
        EXPECT_NE(text.find("DXGI_FORMAT_R32G32B32A32_FLOATFormat"), std::string::npos) << text;
    }
    // The full names are kept in a vector of their own and filled first. Their c_str() pointers
    // are taken only afterwards, because a push_back that grows the vector may move the strings
    // and invalidate earlier pointers.
    std::vector<std::string> texts;
    for (const uint32_t row : ui::DDSExportDialog::formatRows()) {
        texts.push_back(std::string("DXGI_FORMAT_") + directxtex::dxgiFormatArgument(row));
    }
    std::vector<const char*> names;
    for (const std::string& text : texts) {
        names.push_back(text.c_str());
    }
    // The stored width equals comboWidth over every row's full name, not only the preselected one.
    EXPECT_EQ(dialog->formatComboWidth, ui::DDSExportDialog::comboWidth(names));
    EXPECT_GT(dialog->formatComboWidth, ImGui::CalcTextSize("DXGI_FORMAT_R32G32B32A32_FLOAT").x);
}

TEST_F(DDSExportDialogTest, ALongOutputFolderIsRefusedNotOverrun) {
    // A folder name of 1100 characters, well past the output buffer.
    const fs::path deep = fs::path("/") / std::string(1100, 'd') / "tex.png";
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, deep, standIn);
    // The long folder is refused outright: the buffer stays empty and folderMessage explains why,
    // instead of a cut-off path being kept.
    EXPECT_EQ(dialog->outputPath[0], '\0');
    EXPECT_FALSE(dialog->folderMessage.empty());
}

TEST_F(DDSExportDialogTest, ExportShowsCompletedOrFailed) {
    struct Case {
        bool toolPresent;
        const char* shown;
    };
    for (const Case c : {Case{true, "Convertcompleted"}, Case{false, "Convertfailed"}}) {
        const std::vector<fs::path> noTool{files.folder};
        auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, {}, c.toolPresent ? std::span<const fs::path>(standIn)
                                                                       : std::span<const fs::path>(noTool));
        dialog->helpFuture.wait();
        // A folder of each case's own: the first export's output would ask before the second.
        const fs::path out = files.folder / (c.toolPresent ? "out" : "out without tool");
        std::snprintf(dialog->outputPath.data(), dialog->outputPath.size(), "%s", out.c_str());
        // Sets the parameter alone, without the row index, because only the command line matters
        // here.
        dialog->params.format = 28;
        viewer_test::DialogFrames frames(*dialog);
        ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
        // Both cases start a run; the missing tool shows up as a failed result, not as a refusal
        // to start.
        ASSERT_TRUE(dialog->started);
        dialog->future.wait();
        frames.frame();
        const std::string text = frames.text(ui::DDSExportDialog::kTitle);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // Close is offered once the run has ended, whether it completed or failed.
        EXPECT_NE(text.find("Close"), std::string::npos) << text;
    }
}

// Answers the replace question as told (zenity's exit code: 0 Replace, 1
// Cancel, 5 broken) and records it; runs the converter for real.
class QuestionLauncher : public platform::ProcessLauncher {
public:
    // Starting and streaming go to the system launcher, so the converter itself runs as a real
    // process.
    std::expected<void, std::error_code> start(const std::vector<std::string>& argv) override {
        return platform::systemProcessLauncher().start(argv);
    }
    std::expected<void, std::error_code> startWithFallback(const std::vector<std::string>& argv,
                                                           const std::vector<std::string>& fallback) override {
        return platform::systemProcessLauncher().startWithFallback(argv, fallback);
    }
    // Only run() is answered here: it records the argv of each question and returns answer as its
    // exit code, without starting a process.
    std::expected<platform::ProcessOutput, std::error_code> run(const std::vector<std::string>& argv,
                                                                platform::ErrorStream) override {
        questions.push_back(argv);
        return platform::ProcessOutput{answer, {}, false, {}};
    }
    std::expected<platform::StreamedRunEnd, std::error_code>
    runStreaming(const std::vector<std::string>& argv, const std::function<void(std::string_view)>& onOutput,
                 std::stop_token stop, std::chrono::milliseconds timeLimit) override {
        return platform::systemProcessLauncher().runStreaming(argv, onOutput, std::move(stop), timeLimit);
    }

    // Defaults to 1, the Cancel answer.
    int answer = 1;
    // One entry per question asked, in order, so the test can count the questions and check their
    // argv.
    std::vector<std::vector<std::string>> questions;
};

// An export onto an existing file asks first, naming it: Cancel keeps the
// form and the file, and runs nothing; a question that cannot be asked says so
// and runs nothing; Replace exports over it.
TEST_F(DDSExportDialogTest, AnExistingOutputIsReplacedOnlyAfterTheUserSaysSo) {
    const fs::path out = files.folder / "out";
    // The scratch input x.png exports to x_output.dds, so the file planted here is the export's
    // own target.
    fs::create_directories(out);
    std::ofstream(out / "x_output.dds") << "earlier export";
    const testing_support::ScopedEnvironment log("TEXCONV_STANDIN_LOG", (files.folder / "runs.log").c_str());
    QuestionLauncher launcher;
    texture = viewer_test::makeTexture(P::R8G8B8A8_UNORM, 8, 8);
    // Passes the question launcher, so that the replace question is answered by the test.
    ui::DDSExportDialog dialog(hostimg::TextureView(texture), files.folder / "x.png", tasks, standIn, launcher);
    dialog.helpFuture.wait();
    std::snprintf(dialog.outputPath.data(), dialog.outputPath.size(), "%s", out.c_str());
    selectFormat(dialog, 28);
    viewer_test::DialogFrames frames(dialog);
    // Reads the target back whole, to tell the planted text apart from a real DDS file.
    const auto earlier = [&] {
        std::ifstream in(out / "x_output.dds", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
    // Exactly one question was asked, and its text names the existing file.
    ASSERT_EQ(launcher.questions.size(), 1u);
    EXPECT_EQ(launcher.questions[0],
              (std::vector<std::string>{"zenity", "--question", "--no-markup",
                                        "--text=x_output.dds already exists.\nDo you want to replace it?",
                                        "--ok-label=Replace", "--cancel-label=Cancel"}));
    EXPECT_FALSE(dialog.started);
    EXPECT_FALSE(dialog.future.valid());
    EXPECT_EQ(earlier(), "earlier export");

    // Exit code 5, which the comment on the class calls broken: the dialog reports that the
    // question failed and converts nothing.
    launcher.answer = 5;
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
    EXPECT_FALSE(dialog.started);
    frames.frame();
    EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("x_output.ddsalreadyexists,andthequestion"),
              std::string::npos)
        << frames.text(ui::DDSExportDialog::kTitle);
    EXPECT_EQ(earlier(), "earlier export");
    EXPECT_FALSE(fs::exists(files.folder / "runs.log")) << "the converter ran";

    // With Replace, the run starts and overwrites the file, which then begins with the DDS magic
    // "DDS ".
    launcher.answer = 0;
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
    ASSERT_TRUE(dialog.started);
    dialog.future.wait();
    EXPECT_EQ(dialog.converter.result(), directxtex::ConvertResult::Completed) << dialog.converter.message();
    EXPECT_EQ(earlier().substr(0, 4), "DDS ");
    // Each of the three clicks asked once; no answer is remembered between clicks.
    EXPECT_EQ(launcher.questions.size(), 3u);
}

// Documents over real files: which of them the converter may read in place
// of the shown texture, and what it is given when run through the dialog.
class DDSExportInputTest : public DDSExportDialogTest, public viewer_test::DocumentFixture {
protected:
    // Runs the callbacks queued on the application's task manager before the fixture goes, so that
    // none is left over for the next test.
    ~DDSExportInputTest() override {
        // The posted window titles run here, without a window to set.
        Application::instance()->taskManager.processCallbacks();
    }
    // Loads the file as the viewer would, and records its identity when one can be read, because
    // the export compares it later.
    std::unique_ptr<ViewDocument> open(const fs::path& path) {
        auto document = std::make_unique<ViewDocument>(ImageLoader::loadFile(path, {}, 0));
        if (const auto identity = platform::fileIdentity(path, true)) {
            document->fileIdentity = *identity;
        }
        return document;
    }
    // A 4 x 2 TGA in the scratch folder with 32 bytes of pixel data, each byte 9.
    fs::path tga(const char* name) const { return files.targa(name, 4, 2, false, std::vector<uint8_t>(32, 9)); }
    fs::path ktx() const {
        const fs::path path = files.folder / "rgb8.ktx";
        // Copied into the scratch folder, so that the test never touches the shared image data.
        fs::copy_file(fs::path(IMAGE_DATA_DIR) / "rgb8.ktx", path);
        return path;
    }
    fs::path truncated() const {
        const fs::path whole = tga("whole.tga");
        // Keeps the 18-byte TGA header and 20 of the 32 pixel bytes, so the load fails partway.
        fs::resize_file(whole, 18 + 20);
        return whole;
    }
};

TEST_F(DDSExportInputTest, OnlyAWholeSingleTextureFileIsItsOwnInput) {
    const fs::path photo = tga("photo.tga");
    // A whole, single-texture file that loaded without error is given to the converter as it is.
    EXPECT_EQ(ui::DDSExportDialog::documentInput(*open(photo)), photo);

    auto partial = open(truncated());
    ASSERT_NE(partial->loadedImage, nullptr);
    ASSERT_EQ(partial->loadedImage->status, ImageLoader::Status::Failed);
    // A file that failed to load gives no input, so the converter will not read the broken file.
    EXPECT_TRUE(ui::DDSExportDialog::documentInput(*partial).empty());

    auto ktxDocument = open(ktx());
    ASSERT_EQ(ktxDocument->textures.size(), 1u);
    ASSERT_EQ(ktxDocument->loadedImage->status, ImageLoader::Status::Loaded);
    // The KTX file loads as one texture, yet it gives no input of its own.
    EXPECT_TRUE(ui::DDSExportDialog::documentInput(*ktxDocument).empty());

    // An OpenEXR file's layers become one texture each.
    auto layered = open(tga("layers.tga"));
    // A second texture added to a file-backed document is treated like another layer, and the file
    // alone no longer stands for it.
    layered->addTexture({viewer_test::makeTexture(P::R8G8B8A8_UNORM, 4, 2)}, P::R8G8B8A8_UNORM);
    EXPECT_TRUE(ui::DDSExportDialog::documentInput(*layered).empty());

    // A document with no file behind it has nothing to offer as input.
    Document composed;
    composed.addTexture({viewer_test::makeTexture(P::R8G8B8A8_UNORM, 4, 2)}, P::R8G8B8A8_UNORM);
    EXPECT_TRUE(ui::DDSExportDialog::documentInput(composed).empty());
}

TEST_F(DDSExportInputTest, TheConverterGetsTheFileOrAFreshTemporaryCopy) {
    const fs::path log = files.folder / "argv.jsonl";
    const testing_support::ScopedEnvironment logged("TEXCONV_STANDIN_LOG", log.string());
    // Exports the document's first texture through the dialog; the input the tool was given.
    auto exportFirst = [&](const Document& document) {
        auto dialog = std::make_unique<ui::DDSExportDialog>(hostimg::TextureView(document.textures[0]->texture),
                                                            document.path, tasks, standIn);
        // Sets the input and identity as the caller does, instead of leaving the dialog to its own
        // default.
        dialog->inputPath = ui::DDSExportDialog::documentInput(document);
        dialog->inputIdentity = document.fileIdentity;
        dialog->helpFuture.wait();
        selectFormat(*dialog, 28);
        viewer_test::DialogFrames frames(*dialog);
        EXPECT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
        dialog->future.wait();
        EXPECT_EQ(dialog->converter.result(), directxtex::ConvertResult::Completed) << dialog->converter.message();
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line)) {
            last = line;
        }
        // The last argument of the latest run is the input file that the converter was given.
        return fs::path(nlohmann::json::parse(last).get<std::vector<std::string>>().back());
    };

    const fs::path photo = tga("photo.tga");
    // The photo itself is passed, and the output is written next to it as photo_output.dds.
    EXPECT_EQ(exportFirst(*open(photo)), photo);
    EXPECT_TRUE(fs::exists(files.folder / "photo_output.dds"));

    auto layered = open(tga("layers.tga"));
    layered->addTexture({viewer_test::makeTexture(P::R8G8B8A8_UNORM, 4, 2)}, P::R8G8B8A8_UNORM);
    const fs::path input = exportFirst(*layered);
    // The layered document is exported from a copy named after the document, in a new folder under
    // the system temporary directory.
    EXPECT_EQ(input.filename(), "layers.dds") << "named after the document";
    EXPECT_EQ(input.parent_path().parent_path(), fs::temp_directory_path()) << input;
    // The temporary folder is removed once the run ends, while the output keeps the copy's stem
    // and stays in the document's folder.
    EXPECT_FALSE(fs::exists(input.parent_path())) << "the temporary input is removed after the run";
    EXPECT_TRUE(fs::exists(files.folder / (input.stem().string() + "_output.dds")));
}

// The document's own file replaced, written or deleted since it was opened:
// Export says so on the form and converts nothing, as does an input whose
// state when opened is not known.
TEST_F(DDSExportInputTest, AFileThatChangedSinceItWasOpenedIsNotConverted) {
    const fs::path log = files.folder / "argv.jsonl";
    const testing_support::ScopedEnvironment logged("TEXCONV_STANDIN_LOG", log.string());
    // Each case changes the document's file after it is opened, or in the "unknown" case leaves
    // the identity unset.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"replaced", [&](const fs::path& photo) {
             const fs::path other = tga("other.tga");
             // Another file renamed onto the same path: same name, different file.
             fs::rename(other, photo);
         }},
        {"written", [](const fs::path& photo) { std::ofstream(photo, std::ios::app) << "more"; }},
        {"deleted", [](const fs::path& photo) { fs::remove(photo); }},
        {"unknown", [](const fs::path&) {}},
    };
    for (const auto& c : cases) {
        const fs::path photo = tga("photo.tga");
        auto document = open(photo);
        auto dialog = std::make_unique<ui::DDSExportDialog>(hostimg::TextureView(document->textures[0]->texture),
                                                            document->path, tasks, standIn);
        dialog->inputPath = ui::DDSExportDialog::documentInput(*document);
        ASSERT_EQ(dialog->inputPath, photo) << c.name;
        // With no identity recorded, the file's state at open time is unknown, and the export
        // refuses it just as if the file had changed.
        dialog->inputIdentity = std::string_view(c.name) == "unknown" ? std::nullopt : document->fileIdentity;
        dialog->helpFuture.wait();
        selectFormat(*dialog, 28);
        // The change happens after the dialog is built and before Export is clicked, the window in
        // which it must be caught.
        c.change(photo);
        viewer_test::DialogFrames frames(*dialog);
        EXPECT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel")) << c.name;
        frames.frame();
        EXPECT_FALSE(dialog->started) << c.name;
        EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("changedsinceitwasopened;openitagaintoexportit."),
                  std::string::npos)
            << c.name << ": " << frames.text(ui::DDSExportDialog::kTitle);
        // The same message is stored in full, with the path and its spaces.
        EXPECT_EQ(dialog->replaceMessage,
                  "File '" + photo.string() + "' changed since it was opened; open it again to export it.")
            << c.name;
        EXPECT_FALSE(fs::exists(log)) << c.name << ": the converter ran";
        EXPECT_FALSE(fs::exists(files.folder / "photo_output.dds")) << c.name;
        // Cleared so the next case writes a fresh photo.tga. In the deleted case the file is
        // already gone, and fs::remove then does nothing.
        fs::remove(photo);
    }
}

} // namespace
