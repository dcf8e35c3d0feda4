// The playground's application over the recording back end, headless on
// SDL's offscreen driver: what init sets up, the new-workspace flow answered
// by a stand-in file dialog (a "zenity" script first on PATH), and loads that
// are replaced while an earlier one is still reading. Frames are driven by
// hand: the application's update, then the ImGui manager's (which draws the
// dialogs).

#include "trelvin/app/TrelvinApplication.h"

#include "ImguiReadBack.h"
#include "WorkerGate.h"
#include "app/ImguiManagerFixture.h"
#include "support/LogCapture.h"
#include "trelvin/app/WorkspaceDialogs.h"
#include "trelvin/templates/StageTemplates.h"
#include "trelvin/ui/GpuInfoUI.h"
#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/OskeldUpdateChecker.h"
#include "vandril/app/Renderer.h"
#include "vandril/app/UpdateDialogs.h"
#include "vandril/core/Settings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kWorkspace =
    R"({"graphicsApi": "zarn", "scene": {"objects": [{"id": 1, "name": "A", "shader": {"stages": null}}]}, "version": 2})";
constexpr std::array<const char*, 5> kHlslSuffixes{".vertex.hlsl", ".hull.hlsl", ".domain.hlsl",
                                                   ".geometry.hlsl", ".pixel.hlsl"};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sets an environment variable while alive, then restores its previous value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* previous = std::getenv(name)) {
            previous_ = previous;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Holds every worker of the application's task manager, so that a load
// started meanwhile is still running until the gate opens.
class LoadGate : public WorkerGate {
public:
    LoadGate()
        : WorkerGate(Application::instance()->taskManager, Application::instance()->taskManager.workerCount()) {}
};

// The log of a whole test, taken before the framework starts and given back
// after its tasks have finished (workers log through it).
struct WholeTestLog {
    LogCapture log;
};

class TrelvinApplicationTest : public testing::Test, public WholeTestLog, public ImguiManagerFixture {
protected:
    TrelvinApplicationTest()
        : documents(scratch.path / "docs"), bin(scratch.path / "bin"),
          path("PATH",
               bin.string() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin")),
          documentsFolder("XDG_DOCUMENTS_DIR", documents.string()) {
        // A question is answered no, unless told yes, and a no cancels the
        // file dialog shown again after it; a failure writes its reason.
        const std::string answerPath = answerFile().string();
        writeFile(bin / "zenity", "#!/bin/sh\necho \"$@\" >> '" + (scratch.path / "zenity-calls").string() +
                                      "'\nif [ -f '" + failureFile().string() + "' ]; then cat '" +
                                      failureFile().string() + "' >&2; exit 255; fi\n" +
                                      "if [ \"$1\" = --question ]; then\n  if [ -f '" + yesFile().string() +
                                      "' ]; then exit 0; fi\n  rm -f '" + answerPath + "'; exit 1\nfi\n" +
                                      "if [ -f '" + answerPath + "' ]; then cat '" + answerPath +
                                      "'; exit 0; fi\nexit 1\n");
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        fs::create_directories(documents);

        Application& app = *Application::instance();
        app.imguiManager = std::move(manager);
        app.renderKernel = kernel;
        app.renderer = std::make_unique<Renderer>(kernel, app.resourceManager.get());
        app.graphicsApi = GraphicsApi::Direct3D11;
        app.settings = std::make_unique<Settings>(scratch.path / "config" / "trelvin.config");
        // Checked just now, so init starts no network request.
        app.settings->setInt64("general", "updateCheckTimestamp", OskeldUpdateChecker::systemTimestamp());
        trelvin = std::make_unique<TrelvinApplication>(fs::path{});
        trelvin->application = &app;
        trelvin->init();
        finishLoad();
        initialErrors = errors().size();
    }
    ~TrelvinApplicationTest() override {
        Application& app = *Application::instance();
        // The update check's answer comes back to the main thread and needs its checker.
        app.finishTasks();
        trelvin.reset();
        app.finishTasks();
        // A switch a failing test left asked for would fail the tests after it.
        app.requestedGraphicsApi.reset();
        app.renderer.reset();
        app.renderKernel.reset();
        app.settings.reset();
        manager = std::move(app.imguiManager);
    }

    fs::path answerFile() const { return scratch.path / "zenity-answer"; }
    fs::path failureFile() const { return scratch.path / "zenity-failure"; }
    fs::path yesFile() const { return scratch.path / "zenity-yes"; }
    // The stand-in answers its replace question yes from now on (no before).
    void answerQuestionsYes() { writeFile(yesFile(), ""); }
    // The stand-in fails from now on, with `reason` on its standard error.
    void failDialogs(const std::string& reason) { writeFile(failureFile(), reason + "\n"); }
    // The stand-in dialog chooses `answer` from now on; without one it is cancelled.
    void answer(const std::optional<fs::path>& answer) {
        if (answer) {
            writeFile(answerFile(), answer->string() + "\n");
        } else {
            fs::remove(answerFile());
        }
    }
    std::string zenityCalls() { return readFile(scratch.path / "zenity-calls"); }

    // One frame as the main loop runs it: the application's update, then the
    // windows (a dialog added meanwhile shows in the second frame at the latest).
    void frames(int count = 3) {
        for (int i = 0; i < count; ++i) {
            trelvin->update();
            Application::instance()->imguiManager->update();
        }
    }
    // Waits for the running load and takes its result in.
    void finishLoad() {
        ASSERT_TRUE(trelvin->loader);
        ASSERT_EQ(trelvin->loader->result.wait_for(60s), std::future_status::ready);
        frames();
    }
    // Waits for a load that frames may have taken in already.
    void finishAnyLoad() {
        if (trelvin->loader) {
            finishLoad();
        }
    }
    // Opens a workspace file and waits until it is installed.
    void openAndWait(const fs::path& file) {
        trelvin->openWorkspace(file);
        finishLoad();
        ASSERT_TRUE(trelvin->workspace);
        ASSERT_EQ(trelvin->workspace->path, file);
    }
    // Messages of the error dialogs shown.
    std::vector<std::string> errors() {
        std::vector<std::string> messages;
        for (const auto& entry : Application::instance()->imguiManager->sharedUis) {
            if (const auto* dialog = dynamic_cast<const ui::ErrorDialog*>(entry.ui.get())) {
                messages.push_back(dialog->message);
            }
        }
        return messages;
    }
    bool errorShown(const std::string& message) { return std::ranges::count(errors(), message) == 1; }
    // Closes the error dialogs shown (the first start's), as "Ok" does: a
    // question waits while one is open.
    void dismissErrors() {
        for (const auto& entry : Application::instance()->imguiManager->sharedUis) {
            if (dynamic_cast<const ui::ErrorDialog*>(entry.ui.get()) != nullptr) {
                entry.ui->close();
            }
        }
        frames();
    }
    // Whether the ImGui window of that name was drawn visibly in the last frame.
    static bool windowShown(const char* name) {
        const ImGuiWindow* shown = ImGui::FindWindowByName(name);
        return shown != nullptr && shown->Active && !shown->Hidden;
    }
    // A left click at `position` over three frames (press, hold, release).
    void clickAt(ImVec2 position) {
        Mouse& mouse = window().mouse;
        mouse.position = {position.x, position.y};
        for (uint32_t buttons : {0u, 1u, 0u}) {
            mouse.buttons = buttons;
            frames(1);
        }
    }
    std::string title() { return SDL_GetWindowTitle(window().sdlWindow.get()); }
    // Clicks a button of the open unsaved-changes question `popup`: 0 Save,
    // 1 Discard, 2 Cancel, the three labels on its last row of text (their
    // glyphs a button's padding apart, farther than the letters of a label).
    void answerQuestion(const char* popup, size_t button) {
        const std::vector<ImVec2> glyphs =
            drawn::glyphs(drawn::window(popup), ImGui::GetStyle().Colors[ImGuiCol_Text]);
        ASSERT_FALSE(glyphs.empty()) << popup;
        std::vector<std::pair<float, float>> labels; // first and last glyph's x
        for (const ImVec2& glyph : glyphs) {
            // Glyphs of one row differ a little in height; rows lie a line apart.
            if (std::abs(glyph.y - glyphs.back().y) >= ImGui::GetFontSize() * 0.5f) {
                continue;
            }
            if (labels.empty() || glyph.x - labels.back().second > ImGui::GetFontSize()) {
                labels.emplace_back(glyph.x, glyph.x);
            } else {
                labels.back().second = glyph.x;
            }
        }
        ASSERT_EQ(labels.size(), 3u);
        clickAt(ImVec2((labels[button].first + labels[button].second) * 0.5f, glyphs.back().y));
        frames();
    }

    fs::path documents;
    fs::path bin;
    ScopedEnvironment path;
    ScopedEnvironment documentsFolder;
    std::unique_ptr<TrelvinApplication> trelvin;
    // The error dialogs shown by init (the missing default workspace).
    size_t initialErrors = 0;
};

// The first start: the interface style, the compiled-in shader files (the
// same bytes as the sources) and the missing default workspace reported in
// an error dialog, with no workspace made.
TEST_F(TrelvinApplicationTest, InitStylesTheInterfaceAndRegistersTheCompiledInShaders) {
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowRounding, 0.0f);
    for (ImGuiCol colour : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_MenuBarBg}) {
        const ImVec4 value = style.Colors[colour];
        EXPECT_TRUE(value.x == 0.2f && value.y == 0.2f && value.z == 0.2f && value.w == 1.0f) << colour;
    }
    for (ImGuiCol colour : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_Header}) {
        const ImVec4 value = style.Colors[colour];
        EXPECT_TRUE(value.x == 0.1f && value.y == 0.1f && value.z == 0.1f && value.w == 1.0f) << colour;
    }

    const char* files[] = {
        "hlsl/Default.vs",
        "hlsl/Default.ps",
        "hlsl/template.vertex.hlsl",
        "hlsl/template.hull.hlsl",
        "hlsl/template.domain.hlsl",
        "hlsl/template.geometry.hlsl",
        "hlsl/template.pixel.hlsl",
        "glsl/Default.vs",
        "glsl/Default.ps",
        "glsl/template.vertex.glsl",
        "glsl/template.tesscontrol.glsl",
        "glsl/template.tesseval.glsl",
        "glsl/template.geometry.glsl",
        "glsl/template.fragment.glsl",
    };
    FileCache& cache = Application::instance()->resourceManager->fileCache();
    for (const char* file : files) {
        const fs::path relative = fs::path("src/trelvin/shaders") / file;
        ASSERT_FALSE(fs::exists(relative)) << "served from disk instead: " << relative;
        const FileCache::Result cached = cache.getFile(relative, false);
        ASSERT_EQ(cached.error, FileCache::Error::Ok) << relative;
        const std::string source = readFile(fs::path(SUITE_SOURCE_DIR) / relative);
        EXPECT_EQ(std::string(cached.data.begin(), cached.data.end()), source) << relative;
    }

    EXPECT_TRUE(errorShown("Failed to load workspace '" +
                           (documents / "Trelvin" / "Pellmar.qkzarn").string() + "'. File does not exist."));
    EXPECT_FALSE(trelvin->workspace);
    EXPECT_FALSE(fs::exists(documents / "Trelvin"));
}

struct NewWorkspaceCase {
    const char* name;
    // Stage files (by index) that exist before the workspace is made.
    std::vector<size_t> existing;
};

class TrelvinNewWorkspaceTest : public TrelvinApplicationTest,
                                public testing::WithParamInterface<NewWorkspaceCase> {};

// The chosen "<folder>/demo" gets the five stage files and "demo.qkzarn", and
// becomes the current workspace with "Object1" over vertex and pixel. Every
// stage names its file "<folder>/demo<suffix>": a stage file that exists
// already is used as it is (never written over).
TEST_P(TrelvinNewWorkspaceTest, ChosenPathGetsStageFilesAndObjectOne) {
    const fs::path folder = scratch.path / "w";
    for (size_t stage : GetParam().existing) {
        writeFile(folder / (std::string("demo") + kHlslSuffixes[stage]), "mine");
    }
    answer(folder / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();

    EXPECT_NE(zenityCalls().find("--save"), std::string::npos) << zenityCalls();
    const fs::path file = folder / "demo.qkzarn";
    EXPECT_TRUE(fs::is_regular_file(file));
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, file);
    EXPECT_EQ(title(), "trelvin | DirectX 11 (" + file.string() + ")");
    EXPECT_EQ(trelvin->recentDirectX11, std::vector<fs::path>{file});
    ASSERT_EQ(trelvin->workspace->scene.objects.size(), 1u);
    const SceneObject& object = *trelvin->workspace->scene.objects[0];
    EXPECT_EQ(object.name, "Object1");
    EXPECT_EQ(object.stageMask, stageBit(0) | stageBit(4));
    for (size_t stage = 0; stage < 5; ++stage) {
        const fs::path stageFile = folder / (std::string("demo") + kHlslSuffixes[stage]);
        EXPECT_EQ(object.stageFiles[stage], stageFile) << stage;
        if (std::ranges::count(GetParam().existing, stage) != 0) {
            EXPECT_EQ(readFile(stageFile), "mine") << stage;
        } else {
            EXPECT_TRUE(fs::is_regular_file(stageFile)) << stage;
            EXPECT_NE(readFile(stageFile), "mine") << stage;
        }
    }
    // What the file holds names the same stage files.
    const std::string saved = readFile(file);
    EXPECT_NE(saved.find("demo.vertex.hlsl"), std::string::npos) << saved;
    EXPECT_NE(saved.find("demo.pixel.hlsl"), std::string::npos) << saved;
    EXPECT_EQ(errors().size(), initialErrors) << "no error beside the first start's";
}

INSTANTIATE_TEST_SUITE_P(Cases, TrelvinNewWorkspaceTest,
                         testing::Values(NewWorkspaceCase{"EmptyFolder", {}},
                                         NewWorkspaceCase{"VertexAndPixelExist", {0, 4}}),
                         [](const testing::TestParamInfo<NewWorkspaceCase>& info) {
                             return std::string(info.param.name);
                         });

// Cancelling the new-workspace dialog leaves the current workspace and a load
// still reading; choosing a file abandons that load, whose workspace, once
// its read ends, is never installed.
TEST_F(TrelvinApplicationTest, NewWorkspaceCancelChangesNothingAndAChoiceAbandonsARunningLoad) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    const fs::path later = scratch.path / "b.qkzarn";
    writeFile(later, kWorkspace);
    LoadGate gate;
    trelvin->openWorkspace(later);

    answer(std::nullopt);
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();
    EXPECT_NE(zenityCalls().find("--save"), std::string::npos) << "the dialog was shown";
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
    EXPECT_TRUE(trelvin->loader) << "cancelling keeps the running load";
    EXPECT_FALSE(fs::exists(scratch.path / "w"));

    const fs::path created = scratch.path / "w" / "demo.qkzarn";
    answer(scratch.path / "w" / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();
    EXPECT_FALSE(trelvin->loader);
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, created);

    gate.open();
    Application::instance()->finishTasks();
    frames();
    EXPECT_EQ(trelvin->workspace->path, created);
}

// A folder that cannot be made (a file stands where it would go) is an error
// dialog; the current workspace stays and frames go on.
TEST_F(TrelvinApplicationTest, UncreatableFolderShowsAnErrorAndKeepsTheWorkspace) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    writeFile(scratch.path / "blocker", "");
    answer(scratch.path / "blocker" / "w" / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();

    const fs::path requested = scratch.path / "blocker" / "w" / "demo.qkzarn";
    // The system's reason, as the same call gives it here.
    std::error_code reason;
    fs::create_directories(scratch.path / "blocker" / "w", reason);
    ASSERT_TRUE(reason);
    EXPECT_TRUE(errorShown("Failed to create workspace '" + requested.string() +
                           "'. Could not create directory '" + (scratch.path / "blocker" / "w").string() +
                           "': " + reason.message() + "."))
        << log.text();
    EXPECT_FALSE(trelvin->pendingNewWorkspace);
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
    EXPECT_EQ(title(), "trelvin | DirectX 11 (" + current.string() + ")");
    frames();
}

// A new workspace whose stage files cannot all be written (a folder nothing
// can be written into, as /proc is even for the superuser; a folder that
// has a stage file's name) is not made: the error dialog names the files,
// the stage files it wrote go again, no "(New)" workspace is left open, and
// the workspace that was open stays as its file holds it: changes discarded
// for the new one are gone, and a workspace without a file is closed.
struct UnwritableNewWorkspaceCase {
    const char* name;
    bool open;    // a workspace was open from a file
    bool changed; // with unsaved changes, discarded for the new one
    bool pixelIsAFolder = false; // in a folder of the scratch folder, else in /proc
};

class TrelvinUnwritableNewWorkspaceTest : public TrelvinApplicationTest,
                                          public testing::WithParamInterface<UnwritableNewWorkspaceCase> {};

TEST_P(TrelvinUnwritableNewWorkspaceTest, KeepsTheWorkspaceAsItsFileHoldsIt) {
    const UnwritableNewWorkspaceCase& c = GetParam();
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    dismissErrors();
    if (c.open) {
        openAndWait(current);
    }
    if (c.changed) {
        if (!c.open) {
            // A new workspace whose save failed: no file, unsaved.
            trelvin->replaceWorkspace(Workspace::createNew(trelvin->workspaceResources()));
            trelvin->activateWorkspace();
        }
        trelvin->workspace->objectsChanged = true;
    }
    const fs::path folder = c.pixelIsAFolder ? scratch.path / "w" : fs::path("/proc");
    if (c.pixelIsAFolder) {
        fs::create_directories(folder / "demo.pixel.hlsl");
    }
    answer(folder / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();
    if (c.changed) {
        answerQuestion(SaveBeforeReplaceUI::kPopupId, 1);
        frames();
    }
    finishAnyLoad();

    const std::vector<std::string> shown = errors();
    ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
    EXPECT_TRUE(shown.back().starts_with("Failed to write the stage files of the new workspace '" +
                                         (folder / "demo.qkzarn").string() + "':\n"))
        << shown.back();
    if (c.pixelIsAFolder) {
        EXPECT_EQ(shown.back(), "Failed to write the stage files of the new workspace '" +
                                    (folder / "demo.qkzarn").string() + "':\n" + (folder / "demo.pixel.hlsl").string() +
                                    ": something that is not a file has its name");
    }
    EXPECT_FALSE(fs::exists(folder / "demo.qkzarn"));
    for (const char* suffix : kHlslSuffixes) {
        EXPECT_EQ(fs::exists(folder / (std::string("demo") + suffix)), c.pixelIsAFolder && suffix == kHlslSuffixes[4])
            << suffix;
    }
    if (c.open) {
        ASSERT_TRUE(trelvin->workspace);
        EXPECT_EQ(trelvin->workspace->path, current);
        EXPECT_FALSE(trelvin->workspace->hasUnsavedChanges());
        EXPECT_EQ(title(), "trelvin | DirectX 11 (" + current.string() + ")");
    } else {
        EXPECT_FALSE(trelvin->workspace);
        EXPECT_NE(title(), "trelvin (New)");
    }
    frames();
}

INSTANTIATE_TEST_SUITE_P(Attempts, TrelvinUnwritableNewWorkspaceTest,
                         testing::Values(UnwritableNewWorkspaceCase{"OpenWorkspace", true, false},
                                         UnwritableNewWorkspaceCase{"DiscardedChanges", true, true},
                                         UnwritableNewWorkspaceCase{"NoWorkspace", false, false},
                                         UnwritableNewWorkspaceCase{"UnsavedNewWorkspace", false, true},
                                         UnwritableNewWorkspaceCase{"PixelIsAFolder", true, false, true}),
                         [](const testing::TestParamInfo<UnwritableNewWorkspaceCase>& info) {
                             return std::string(info.param.name);
                         });

// The first load is still waiting when a second request replaces it. Only
// the second file becomes the workspace, also after the first read has ended
// with a valid workspace of its own.
TEST_F(TrelvinApplicationTest, SecondOpenWhileTheFirstRunsInstallsOnlyTheSecond) {
    const fs::path first = scratch.path / "a.qkzarn";
    const fs::path second = scratch.path / "b.qkzarn";
    writeFile(first, kWorkspace);
    writeFile(second, kWorkspace);
    {
        LoadGate gate;
        trelvin->openWorkspace(first);
        frames();
        EXPECT_FALSE(trelvin->workspace) << "the first load is still running";
        trelvin->openWorkspace(second);
    }
    finishLoad();
    Application::instance()->finishTasks();
    frames();
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, second);
    EXPECT_EQ(title(), "trelvin | DirectX 11 (" + second.string() + ")");
    EXPECT_EQ(errors().size(), initialErrors);
}

// Quitting with unsaved changes while an error dialog is open (here the first
// start's): the question waits until the dialog is dismissed, then shows. Two
// modal popups that both reopen themselves every frame would take turns
// closing each other, and neither would ever be seen.
TEST_F(TrelvinApplicationTest, UnsavedChangesQuestionWaitsForAnOpenErrorDialog) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    trelvin->workspace->addSceneObject();
    ASSERT_TRUE(windowShown("Error"));

    EXPECT_FALSE(trelvin->canQuit());
    frames();
    EXPECT_TRUE(windowShown("Error"));
    EXPECT_FALSE(windowShown(SaveOnQuitUI::kPopupId));

    const ImGuiWindow* error = ImGui::FindWindowByName("Error");
    const ImGuiStyle& style = ImGui::GetStyle();
    clickAt(ImVec2(error->Pos.x + (error->Size.x - style.WindowPadding.x) * 0.5f,
                   error->Pos.y + error->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f));
    frames();
    EXPECT_FALSE(windowShown("Error"));
    EXPECT_TRUE(windowShown(SaveOnQuitUI::kPopupId));
}

// A second quit while the question is open adds no second question; once it
// is answered (closed), the next quit asks again.
TEST_F(TrelvinApplicationTest, QuitWhileAskingAddsNoSecondQuestion) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    trelvin->workspace->addSceneObject();
    const auto questions = [] {
        std::vector<SaveOnQuitUI*> found;
        for (const auto& entry : Application::instance()->imguiManager->sharedUis) {
            if (auto* question = dynamic_cast<SaveOnQuitUI*>(entry.ui.get())) {
                found.push_back(question);
            }
        }
        return found;
    };

    EXPECT_FALSE(trelvin->canQuit());
    frames(1);
    EXPECT_FALSE(trelvin->canQuit());
    frames(1);
    ASSERT_EQ(questions().size(), 1u);

    questions().front()->close();
    EXPECT_FALSE(trelvin->canQuit());
    frames(1);
    EXPECT_EQ(questions().size(), 1u);
}

// Open, a recent workspace, New Workspace (for either API) and the System
// menu's restart replace the current workspace: with unsaved changes they
// first ask the question that quitting asks. Cancel leaves everything as it
// was (no dialog, no load, no file, no restart); Discard goes on with the flow.
struct ReplaceFlowCase {
    const char* name;
    // Starts the flow; `other` is the workspace file it opens.
    void (*start)(TrelvinApplication& application, const fs::path& other);
    // Whether the flow shows the file dialog, and the API of a new workspace.
    bool dialog;
    std::optional<GraphicsApi> newApi;
    // The API a restart is asked for without a new workspace.
    std::optional<GraphicsApi> restartApi = std::nullopt;
};

class TrelvinReplaceQuestionTest : public TrelvinApplicationTest,
                                   public testing::WithParamInterface<ReplaceFlowCase> {};

TEST_P(TrelvinReplaceQuestionTest, CancelKeepsEverythingAndDiscardGoesOn) {
    const ReplaceFlowCase& flow = GetParam();
    const fs::path current = scratch.path / "a.qkzarn";
    const fs::path other = scratch.path / "b.qkzarn";
    writeFile(current, kWorkspace);
    writeFile(other, kWorkspace);
    openAndWait(current);
    dismissErrors();
    trelvin->workspace->addSceneObject();
    answer(flow.newApi ? scratch.path / "w" / "demo" : other);
    Application& app = *Application::instance();

    flow.start(*trelvin, other);
    frames();
    ASSERT_TRUE(windowShown(SaveBeforeReplaceUI::kPopupId));
    EXPECT_TRUE(zenityCalls().empty()) << "asked before the file dialog";
    answerQuestion(SaveBeforeReplaceUI::kPopupId, 2);
    EXPECT_FALSE(windowShown(SaveBeforeReplaceUI::kPopupId));
    EXPECT_TRUE(zenityCalls().empty()) << zenityCalls();
    EXPECT_FALSE(trelvin->loader);
    EXPECT_FALSE(app.requestedGraphicsApi);
    EXPECT_FALSE(fs::exists(scratch.path / "w"));
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
    EXPECT_TRUE(trelvin->workspace->hasUnsavedChanges());
    EXPECT_EQ(readFile(current), kWorkspace);

    flow.start(*trelvin, other);
    frames();
    answerQuestion(SaveBeforeReplaceUI::kPopupId, 1);
    EXPECT_EQ(zenityCalls().empty(), !flow.dialog) << zenityCalls();
    finishAnyLoad();
    EXPECT_EQ(readFile(current), kWorkspace) << "discarded, not saved";
    ASSERT_TRUE(trelvin->workspace);
    if (flow.restartApi) {
        EXPECT_EQ(app.requestedGraphicsApi, flow.restartApi);
        EXPECT_EQ(trelvin->workspace->path, current) << "replaced by the switch, not before";
        app.requestedGraphicsApi.reset();
    } else if (flow.newApi == GraphicsApi::OpenGL) {
        // The switch happens at the start of the next frame of the main loop.
        EXPECT_EQ(app.requestedGraphicsApi, GraphicsApi::OpenGL);
        EXPECT_EQ(trelvin->pendingOpenPath, scratch.path / "w" / "demo.qkogl");
        app.requestedGraphicsApi.reset();
    } else if (flow.newApi) {
        EXPECT_EQ(trelvin->workspace->path, scratch.path / "w" / "demo.qkzarn");
    } else {
        EXPECT_EQ(trelvin->workspace->path, other);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, TrelvinReplaceQuestionTest,
    testing::Values(
        ReplaceFlowCase{"Open", [](TrelvinApplication& a, const fs::path&) { a.showOpenWorkspaceDialog(); }, true,
                        std::nullopt},
        ReplaceFlowCase{"Recent", [](TrelvinApplication& a, const fs::path& other) { a.openRecentWorkspace(other); },
                        false, std::nullopt},
        ReplaceFlowCase{"NewDirectX11",
                        [](TrelvinApplication& a, const fs::path&) {
                            a.showNewWorkspaceDialog(GraphicsApi::Direct3D11);
                        },
                        true, GraphicsApi::Direct3D11},
        ReplaceFlowCase{"NewOpenGl",
                        [](TrelvinApplication& a, const fs::path&) { a.showNewWorkspaceDialog(GraphicsApi::OpenGL); },
                        true, GraphicsApi::OpenGL},
        ReplaceFlowCase{"RestartInOpenGl",
                        [](TrelvinApplication& a, const fs::path&) { a.menuBar->restartIn(GraphicsApi::OpenGL); },
                        false, std::nullopt, GraphicsApi::OpenGL},
        ReplaceFlowCase{"RestartInZarn",
                        [](TrelvinApplication& a, const fs::path&) { a.menuBar->restartIn(GraphicsApi::Direct3D11); },
                        false, std::nullopt, GraphicsApi::Direct3D11}),
    [](const testing::TestParamInfo<ReplaceFlowCase>& info) { return std::string(info.param.name); });

// A quit that comes while another question or message is open is answered
// as a quit: that one ends as its Cancel (or Ok) would, the quit's own
// question about the unsaved changes takes its place, and its Discard ends
// the program with nothing of the other question done (no dialog, no load,
// no switch). Every modal of the playground that a quit can meet is a row;
// SIGTERM, SIGINT, the window's close button and File > Exit all reach the
// main loop as the same quit event, which it answers with answerQuit.
struct OpenQuestionCase {
    const char* name;
    // Opens the question; `other` is the workspace file a flow would open.
    void (*open)(TrelvinApplication& application, const fs::path& other);
    // The popup it shows.
    const char* popup;
};

class TrelvinQuitDuringQuestionTest : public TrelvinApplicationTest,
                                      public testing::WithParamInterface<OpenQuestionCase> {};

TEST_P(TrelvinQuitDuringQuestionTest, QuitAsksItsOwnQuestionInsteadAndDiscardEnds) {
    const fs::path current = scratch.path / "a.qkzarn";
    const fs::path other = scratch.path / "b.qkzarn";
    writeFile(current, kWorkspace);
    writeFile(other, kWorkspace);
    openAndWait(current);
    dismissErrors();
    trelvin->workspace->addSceneObject();
    answer(other);
    Application& app = *Application::instance();
    SDL_FlushEvent(SDL_QUIT);

    GetParam().open(*trelvin, other);
    frames();
    ASSERT_TRUE(windowShown(GetParam().popup)) << GetParam().popup;
    EXPECT_FALSE(windowShown(SaveOnQuitUI::kPopupId));

    EXPECT_FALSE(app.answerQuit(trelvin.get()));
    frames();
    EXPECT_FALSE(windowShown(GetParam().popup));
    ASSERT_TRUE(windowShown(SaveOnQuitUI::kPopupId));
    answerQuestion(SaveOnQuitUI::kPopupId, 1);
    EXPECT_FALSE(windowShown(SaveOnQuitUI::kPopupId));
    SDL_Event quit;
    EXPECT_EQ(SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1) << "Discard posts the quit";
    EXPECT_TRUE(app.answerQuit(trelvin.get())) << "the posted quit ends the loop";
    app.forceQuit = false;

    frames();
    EXPECT_TRUE(zenityCalls().empty()) << zenityCalls();
    EXPECT_FALSE(trelvin->loader);
    EXPECT_FALSE(app.requestedGraphicsApi);
    app.requestedGraphicsApi.reset();
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
    EXPECT_EQ(readFile(current), kWorkspace) << "discarded, not saved";
}

INSTANTIATE_TEST_SUITE_P(
    Questions, TrelvinQuitDuringQuestionTest,
    testing::Values(
        OpenQuestionCase{"OpenWorkspace",
                         [](TrelvinApplication& a, const fs::path&) { a.showOpenWorkspaceDialog(); },
                         SaveBeforeReplaceUI::kPopupId},
        OpenQuestionCase{"RecentWorkspace",
                         [](TrelvinApplication& a, const fs::path& other) { a.openRecentWorkspace(other); },
                         SaveBeforeReplaceUI::kPopupId},
        OpenQuestionCase{
            "NewWorkspace",
            [](TrelvinApplication& a, const fs::path&) { a.showNewWorkspaceDialog(GraphicsApi::OpenGL); },
            SaveBeforeReplaceUI::kPopupId},
        OpenQuestionCase{
            "RestartInOpenGl",
            [](TrelvinApplication& a, const fs::path&) { a.menuBar->restartIn(GraphicsApi::OpenGL); },
            SaveBeforeReplaceUI::kPopupId},
        OpenQuestionCase{"ErrorMessage",
                         [](TrelvinApplication&, const fs::path&) {
                             auto dialog = std::make_shared<ui::ErrorDialog>();
                             dialog->message = "Something failed.";
                             Application::instance()->imguiManager->addUI(
                                 std::shared_ptr<UI>(std::move(dialog)));
                         },
                         "Error"},
        OpenQuestionCase{"GpuInfo",
                         [](TrelvinApplication&, const fs::path&) {
                             Application::instance()->imguiManager->addUI(std::shared_ptr<UI>(
                                 std::make_shared<GpuInfoUI>(GraphicsDeviceInfo{}, GraphicsApi::Direct3D11)));
                         },
                         GpuInfoUI::kPopupId},
        OpenQuestionCase{"GlobalVariables",
                         [](TrelvinApplication& a, const fs::path&) { a.menuBar->showVariables = true; },
                         "Global Variables"},
        OpenQuestionCase{"NewerVersionOffer",
                         [](TrelvinApplication&, const fs::path&) {
                             Application::instance()->imguiManager->addUI(std::shared_ptr<UI>(
                                 std::make_shared<DownloadLatestUI>("https://example.invalid/latest")));
                         },
                         "##newerversionavailable"},
        OpenQuestionCase{"NoNewerVersion",
                         [](TrelvinApplication&, const fs::path&) {
                             Application::instance()->imguiManager->addUI(
                                 std::shared_ptr<UI>(std::make_shared<NoNewVersionUI>()));
                         },
                         "##nonewversion"}),
    [](const testing::TestParamInfo<OpenQuestionCase>& info) { return std::string(info.param.name); });

// Save saves the workspace and then goes on; a workspace without a file is
// saved through the save dialog first. Without unsaved changes nothing is asked.
TEST_F(TrelvinApplicationTest, ReplaceQuestionSaveSavesAndGoesOn) {
    const fs::path current = scratch.path / "a.qkzarn";
    const fs::path other = scratch.path / "b.qkzarn";
    writeFile(current, kWorkspace);
    writeFile(other, kWorkspace);
    openAndWait(current);
    dismissErrors();
    trelvin->workspace->addSceneObject();
    trelvin->openRecentWorkspace(other);
    frames();
    answerQuestion(SaveBeforeReplaceUI::kPopupId, 0);
    EXPECT_NE(readFile(current), kWorkspace) << "saved with its new object";
    finishAnyLoad();
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, other);

    // No file yet: the save dialog, then the open dialog (the stand-in
    // answers both with "c"; the open one loads the file just written).
    trelvin->replaceWorkspace(Workspace::createNew(trelvin->workspaceResources()));
    trelvin->activateWorkspace();
    trelvin->workspace->addSceneObject();
    answer(scratch.path / "c.qkzarn");
    trelvin->showOpenWorkspaceDialog();
    frames();
    answerQuestion(SaveBeforeReplaceUI::kPopupId, 0);
    frames();
    std::vector<std::string> calls;
    std::istringstream lines(zenityCalls());
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    ASSERT_EQ(calls.size(), 2u) << zenityCalls();
    EXPECT_NE(calls[0].find("--save"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[1].find("--save"), std::string::npos) << calls[1];
    finishAnyLoad();
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, scratch.path / "c.qkzarn");
    EXPECT_EQ(trelvin->workspace->scene.objects.size(), 1u);

    // Nothing unsaved: no question.
    trelvin->openRecentWorkspace(other);
    EXPECT_TRUE(trelvin->loader);
    finishLoad();
    EXPECT_FALSE(windowShown(SaveBeforeReplaceUI::kPopupId));
    EXPECT_EQ(trelvin->workspace->path, other);
}

// Save As writes the new file and makes it the workspace's: the title and
// the recent list name it, so what the title says is what Ctrl+S writes.
TEST_F(TrelvinApplicationTest, SaveAsMovesTheTitleAndTheRecentListToTheNewFile) {
    const fs::path current = scratch.path / "a.qkzarn";
    const fs::path saved = scratch.path / "saved" / "b.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    answer(scratch.path / "saved" / "b");
    trelvin->showSaveWorkspaceDialog();
    frames();

    ASSERT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(trelvin->workspace->path, saved);
    EXPECT_EQ(title(), "trelvin | DirectX 11 (" + saved.string() + ")");
    EXPECT_EQ(trelvin->recentDirectX11, (std::vector<fs::path>{saved, current}));
    std::vector<fs::path> stored;
    Application::instance()->settings->getPathList("directx11", "recentWorkspaces", stored);
    EXPECT_EQ(stored, (std::vector<fs::path>{saved, current}));
}

// Each workspace brings its own clear colour: a new one does not keep the
// colour of the workspace it replaces.
TEST_F(TrelvinApplicationTest, NewWorkspaceSetsItsOwnClearColour) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, R"({"graphicsApi": "zarn", "scene": {"clearColor": [0.25, 0.5, 0.75, 1.0], "objects": null}, )"
                       R"("version": 2})");
    openAndWait(current);
    const std::array<float, 4>& colour = Application::instance()->renderer->clearColor;
    EXPECT_EQ(colour, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));

    answer(scratch.path / "w" / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();
    ASSERT_TRUE(trelvin->workspace);
    ASSERT_EQ(trelvin->workspace->path, scratch.path / "w" / "demo.qkzarn");
    const glm::vec4 expected = kDefaultClearColor;
    EXPECT_EQ(colour, (std::array<float, 4>{expected.r, expected.g, expected.b, expected.a}));
}

// What the first New Workspace does with the default path, by the answer.
enum class ProposalAnswer { Cancel, Proposal, Elsewhere };

struct ProposalCase {
    const char* name;
    bool folderExists;
    ProposalAnswer answer;
};

// The stand-in dialog also notes the folder of each proposed path that
// exists while it is shown (the real dialog cannot show one that does not).
class TrelvinShownFolderTest : public TrelvinApplicationTest {
protected:
    void noteShownFolders() {
        fs::rename(bin / "zenity", bin / "zenity-stand-in");
        writeFile(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --filename=*) d=$(dirname \"${a#--filename=}\"); "
                                  "if [ -d \"$d\" ]; then echo \"$d\" >> '" +
                                      (scratch.path / "zenity-folders").string() + "'; fi;; esac; done\nexec '" +
                                      (bin / "zenity-stand-in").string() + "' \"$@\"\n");
        fs::permissions(bin / "zenity", fs::perms::owner_all);
    }
    std::string shownFolders() { return readFile(scratch.path / "zenity-folders"); }
};

class TrelvinNewWorkspaceProposalTest : public TrelvinShownFolderTest,
                                        public testing::WithParamInterface<ProposalCase> {};

// The first New Workspace proposes the default path, "Pellmar.qkzarn" in the
// folder "Trelvin" of Documents, where a start without a recent workspace
// looks for it: the dialog opens that folder, made for it while it is
// missing. The folder stays when the chosen file lies in it and goes when the
// dialog is cancelled or another folder is chosen.
TEST_P(TrelvinNewWorkspaceProposalTest, FirstNewWorkspaceProposesTheFileTheNextStartOpens) {
    const ProposalCase& c = GetParam();
    const fs::path folder = documents / "Trelvin";
    const fs::path proposed = folder / "Pellmar.qkzarn";
    if (c.folderExists) {
        fs::create_directories(folder);
    }
    noteShownFolders();
    const fs::path elsewhere = scratch.path / "else" / "mine.qkzarn";
    answer(c.answer == ProposalAnswer::Cancel     ? std::nullopt
           : c.answer == ProposalAnswer::Proposal ? std::optional<fs::path>(proposed)
                                                  : std::optional<fs::path>(elsewhere));
    trelvin->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
    frames();
    EXPECT_NE(zenityCalls().find(" --filename=" + proposed.string() + " --file-filter="), std::string::npos)
        << zenityCalls();
    EXPECT_EQ(shownFolders(), folder.string() + "\n");
    EXPECT_EQ(fs::is_directory(folder), c.folderExists || c.answer == ProposalAnswer::Proposal);
    switch (c.answer) {
    case ProposalAnswer::Cancel:
        EXPECT_FALSE(trelvin->workspace);
        break;
    case ProposalAnswer::Proposal:
        ASSERT_TRUE(trelvin->workspace);
        EXPECT_EQ(trelvin->workspace->path, proposed);
        EXPECT_TRUE(fs::is_regular_file(proposed));
        EXPECT_TRUE(fs::is_regular_file(folder / "Pellmar.pixel.hlsl"));
        break;
    case ProposalAnswer::Elsewhere:
        ASSERT_TRUE(trelvin->workspace);
        EXPECT_EQ(trelvin->workspace->path, elsewhere);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, TrelvinNewWorkspaceProposalTest,
    testing::Values(ProposalCase{"FolderExistsCancelled", true, ProposalAnswer::Cancel},
                    ProposalCase{"FolderExistsAccepted", true, ProposalAnswer::Proposal},
                    ProposalCase{"FolderMissingCancelled", false, ProposalAnswer::Cancel},
                    ProposalCase{"FolderMissingAccepted", false, ProposalAnswer::Proposal},
                    ProposalCase{"FolderMissingElsewhereChosen", false, ProposalAnswer::Elsewhere}),
    [](const testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

// The other dialogs without a workspace file start where the next start
// looks: Open in the folder "Trelvin" of Documents (or, while it is missing,
// in Documents), never in a folder named after the default file; Save As of
// a workspace without a file proposes the default path like New Workspace,
// and a cancelled dialog takes away the folder made for it.
class TrelvinDialogStartTest : public TrelvinShownFolderTest, public testing::WithParamInterface<bool> {};

TEST_P(TrelvinDialogStartTest, OpenAndSaveAsWithoutAFileStartWhereTheNextStartLooks) {
    const bool folderExists = GetParam();
    const fs::path folder = documents / "Trelvin";
    if (folderExists) {
        fs::create_directories(folder);
    }
    noteShownFolders();
    answer(std::nullopt);
    trelvin->showOpenWorkspaceDialog();
    frames();
    const std::string shownForOpen = (folderExists ? folder : documents).string() + "/";
    EXPECT_NE(zenityCalls().find(" --filename=" + shownForOpen + " --file-filter="), std::string::npos)
        << zenityCalls();

    trelvin->replaceWorkspace(Workspace::createNew(trelvin->workspaceResources()));
    trelvin->activateWorkspace();
    trelvin->showSaveWorkspaceDialog();
    frames();
    EXPECT_NE(zenityCalls().find(" --save --confirm-overwrite --filename=" + (folder / "Pellmar.qkzarn").string() +
                                 " --file-filter="),
              std::string::npos)
        << zenityCalls();
    EXPECT_NE(shownFolders().find(folder.string() + "\n"), std::string::npos) << shownFolders();
    EXPECT_EQ(fs::is_directory(folder), folderExists);
}

INSTANTIATE_TEST_SUITE_P(Folders, TrelvinDialogStartTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FolderExists" : "FolderMissing");
                         });

// The save dialogs finish a chosen name as the save writes it: "other.json"
// is written as "other.qkzarn" (under Direct3D 11). When that file exists, it
// is another workspace the user did not name, so the dialog asks before
// replacing it: no leaves it and everything else as it was (the dialog shown
// again is cancelled), yes replaces it.
struct RenamedChoiceCase {
    const char* name;
    // Shows the flow's save dialog.
    void (*start)(TrelvinApplication& application);
    bool yes;
};

class TrelvinRenamedChoiceTest : public TrelvinApplicationTest,
                                 public testing::WithParamInterface<RenamedChoiceCase> {};

TEST_P(TrelvinRenamedChoiceTest, AsksBeforeTheChangedNameReplacesAFile) {
    const fs::path current = scratch.path / "a.qkzarn";
    const fs::path other = scratch.path / "other.qkzarn";
    const std::string theirs = R"({"graphicsApi": "zarn", "scene": {"objects": []}, "version": 2})";
    writeFile(current, kWorkspace);
    writeFile(other, theirs);
    openAndWait(current);
    dismissErrors();
    if (GetParam().yes) {
        answerQuestionsYes();
    }
    answer(scratch.path / "other.json");
    GetParam().start(*trelvin);
    frames();

    EXPECT_NE(zenityCalls().find("--question --no-markup --text=other.qkzarn already exists."), std::string::npos)
        << zenityCalls();
    EXPECT_FALSE(fs::exists(scratch.path / "other.json"));
    ASSERT_TRUE(trelvin->workspace);
    if (GetParam().yes) {
        EXPECT_NE(readFile(other), theirs);
        EXPECT_EQ(trelvin->workspace->path, other);
    } else {
        EXPECT_EQ(readFile(other), theirs);
        EXPECT_EQ(trelvin->workspace->path, current);
        EXPECT_FALSE(fs::exists(scratch.path / "other.vertex.hlsl"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, TrelvinRenamedChoiceTest,
    testing::Values(
        RenamedChoiceCase{"SaveAsNo", [](TrelvinApplication& a) { a.showSaveWorkspaceDialog(); }, false},
        RenamedChoiceCase{"SaveAsYes", [](TrelvinApplication& a) { a.showSaveWorkspaceDialog(); }, true},
        RenamedChoiceCase{"NewWorkspaceNo",
                          [](TrelvinApplication& a) { a.showNewWorkspaceDialog(GraphicsApi::Direct3D11); }, false},
        RenamedChoiceCase{"NewWorkspaceYes",
                          [](TrelvinApplication& a) { a.showNewWorkspaceDialog(GraphicsApi::Direct3D11); }, true}),
    [](const testing::TestParamInfo<RenamedChoiceCase>& info) { return std::string(info.param.name); });

// A new OpenGL workspace asked for after a Direct3D 11 save dialog: the name
// "demo" becomes "demo.qkogl", the file the new workspace writes, and an
// existing "demo.qkogl" is asked about (the answer here is no).
TEST_F(TrelvinApplicationTest, NewWorkspaceNameTakesItsOwnApisExtension) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    answer(scratch.path / "saved");
    trelvin->showSaveWorkspaceDialog();
    frames();
    ASSERT_EQ(trelvin->workspace->path, scratch.path / "saved.qkzarn");

    const fs::path taken = scratch.path / "w" / "demo.qkogl";
    writeFile(taken, "theirs");
    answer(scratch.path / "w" / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::OpenGL);
    frames();
    EXPECT_NE(zenityCalls().find("--text=demo.qkogl already exists."), std::string::npos) << zenityCalls();
    EXPECT_EQ(readFile(taken), "theirs");
    EXPECT_FALSE(Application::instance()->requestedGraphicsApi);
    EXPECT_FALSE(fs::exists(scratch.path / "w" / "demo.qkzarn"));
    EXPECT_FALSE(fs::exists(scratch.path / "w" / "demo.vertex.glsl"));
}

// A new workspace for the other API whose file cannot be written (a folder
// stands at its name) shows the save's error and restarts nothing: the
// restarted program would have no file to open, and the dialog would be gone.
TEST_F(TrelvinApplicationTest, NewWorkspaceForTheOtherApiThatCannotBeSavedKeepsTheCurrentOne) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    const fs::path blocked = scratch.path / "w" / "demo.qkogl";
    fs::create_directories(blocked / "inside");
    answerQuestionsYes();
    answer(scratch.path / "w" / "demo");
    trelvin->showNewWorkspaceDialog(GraphicsApi::OpenGL);
    frames();
    const std::vector<std::string> shown = errors();
    EXPECT_TRUE(std::ranges::any_of(shown, [&](const std::string& message) {
        return message.starts_with("Failed to save workspace '" + blocked.string() + "'.");
    })) << testing::PrintToString(shown);
    EXPECT_FALSE(Application::instance()->requestedGraphicsApi);
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

// A new workspace for the other API whose save fails is not opened, and the
// attempt takes away what it made: the stage files it wrote and the folders
// it made. What was there before stays: the folder, a stage file of the
// name, whatever blocked the save. The save fails on a folder standing at the
// file's name, or in a new folder on a name the system refuses for the
// save's temporary file (the stage files' names are a little shorter).
struct FailedNewWorkspaceCase {
    const char* name;
    // Relative to the scratch folder.
    std::string chosen;
    std::vector<std::string> foldersBefore;
    std::vector<std::string> filesBefore;
    std::vector<std::string> goneAfter;
};

class TrelvinFailedNewWorkspaceTest : public TrelvinApplicationTest,
                                      public testing::WithParamInterface<FailedNewWorkspaceCase> {};

TEST_P(TrelvinFailedNewWorkspaceTest, LeavesNothingItMadeAndKeepsWhatWasThere) {
    const FailedNewWorkspaceCase& c = GetParam();
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    for (const std::string& folder : c.foldersBefore) {
        fs::create_directories(scratch.path / folder);
    }
    for (const std::string& file : c.filesBefore) {
        writeFile(scratch.path / file, "mine");
    }
    answerQuestionsYes();
    answer(scratch.path / c.chosen);
    trelvin->showNewWorkspaceDialog(GraphicsApi::OpenGL);
    frames();

    EXPECT_TRUE(std::ranges::any_of(errors(), [](const std::string& message) {
        return message.starts_with("Failed to save workspace '");
    })) << testing::PrintToString(errors());
    EXPECT_FALSE(Application::instance()->requestedGraphicsApi);
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
    for (const std::string& folder : c.foldersBefore) {
        EXPECT_TRUE(fs::is_directory(scratch.path / folder)) << folder;
    }
    for (const std::string& file : c.filesBefore) {
        EXPECT_EQ(readFile(scratch.path / file), "mine") << file;
    }
    for (const std::string& gone : c.goneAfter) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path / gone))) << gone;
    }
    EXPECT_TRUE(fs::is_regular_file(current));
}

const std::string kLongName(238, 'n');

INSTANTIATE_TEST_SUITE_P(
    Attempts, TrelvinFailedNewWorkspaceTest,
    testing::Values(
        FailedNewWorkspaceCase{"FolderAtTheFileName",
                               "w/demo",
                               {"w/demo.qkogl/inside"},
                               {},
                               {"w/demo.vertex.glsl", "w/demo.tesscontrol.glsl", "w/demo.tesseval.glsl",
                                "w/demo.geometry.glsl", "w/demo.fragment.glsl"}},
        FailedNewWorkspaceCase{"StageFileThereBefore",
                               "w/demo",
                               {"w/demo.qkogl/inside"},
                               {"w/demo.fragment.glsl"},
                               {"w/demo.vertex.glsl", "w/demo.tesscontrol.glsl", "w/demo.tesseval.glsl",
                                "w/demo.geometry.glsl"}},
        FailedNewWorkspaceCase{"NewFolders", "fresh/deeper/" + kLongName, {}, {}, {"fresh"}},
        FailedNewWorkspaceCase{"NewFolderInAnOldOne",
                               "old/fresh/" + kLongName,
                               {"old/kept"},
                               {"old/mine.txt"},
                               {"old/fresh"}}),
    [](const testing::TestParamInfo<FailedNewWorkspaceCase>& info) { return std::string(info.param.name); });

// An older "a.qkw" opened beside another workspace "a.qkzarn" keeps its name
// (the log says so) and "a.qkzarn" is never written by a save of it: Ctrl+S
// asks for a file with the save dialog, and a cancelled dialog saves nothing.
TEST_F(TrelvinApplicationTest, OlderFileBesideItsNewNameSavesThroughTheDialog) {
    const fs::path older = scratch.path / "a.qkw";
    const fs::path taken = scratch.path / "a.qkzarn";
    const std::string theirs = R"({"graphicsApi": "zarn", "scene": {"objects": []}, "version": 2})";
    writeFile(older, kWorkspace);
    writeFile(taken, theirs);
    openAndWait(older);
    dismissErrors();
    EXPECT_NE(log.text().find("Workspace '" + older.string() + "' keeps its name: '" + taken.string() +
                              "' exists already."),
              std::string::npos)
        << log.text();
    EXPECT_EQ(title(), "trelvin | DirectX 11 (" + older.string() + ")");
    trelvin->workspace->addSceneObject();

    answer(std::nullopt);
    trelvin->saveWorkspace();
    frames();
    EXPECT_NE(zenityCalls().find("--save"), std::string::npos) << zenityCalls();
    EXPECT_EQ(readFile(taken), theirs);
    EXPECT_EQ(readFile(older), kWorkspace);
    EXPECT_TRUE(trelvin->workspace->hasUnsavedChanges());

    // The other flows that save first take the same way: here the restart's question.
    trelvin->restartIn(GraphicsApi::OpenGL);
    frames();
    answerQuestion(SaveBeforeReplaceUI::kPopupId, 0);
    EXPECT_EQ(readFile(taken), theirs);
    EXPECT_FALSE(Application::instance()->requestedGraphicsApi);

    answer(scratch.path / "b");
    trelvin->saveWorkspace();
    frames();
    EXPECT_EQ(readFile(taken), theirs);
    EXPECT_EQ(trelvin->workspace->path, scratch.path / "b.qkzarn");
    EXPECT_FALSE(trelvin->workspace->hasUnsavedChanges());
}

// A file dialog that fails (zenity cannot open the display) is shown in an
// error dialog with zenity's reason, for each of the playground's workspace
// dialogs; nothing else happens.
struct DialogFlowCase {
    const char* name;
    void (*start)(TrelvinApplication& application);
};

class TrelvinFailedDialogTest : public TrelvinApplicationTest, public testing::WithParamInterface<DialogFlowCase> {};

TEST_P(TrelvinFailedDialogTest, ShowsTheReasonInAnErrorDialog) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    dismissErrors();
    failDialogs("(zenity:4242): Gtk-WARNING **: 01:02:03.456: cannot open display: :99");
    GetParam().start(*trelvin);
    frames();

    EXPECT_TRUE(errorShown("The file dialog could not be shown. zenity ended with exit status 255: (zenity:4242): "
                           "Gtk-WARNING **: 01:02:03.456: cannot open display: :99"))
        << testing::PrintToString(errors());
    EXPECT_TRUE(windowShown("Error"));
    EXPECT_FALSE(trelvin->loader);
    EXPECT_FALSE(trelvin->pendingNewWorkspace);
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_EQ(trelvin->workspace->path, current);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TrelvinFailedDialogTest,
    testing::Values(DialogFlowCase{"Open", [](TrelvinApplication& a) { a.showOpenWorkspaceDialog(); }},
                    DialogFlowCase{"SaveAs", [](TrelvinApplication& a) { a.showSaveWorkspaceDialog(); }},
                    DialogFlowCase{"NewWorkspace",
                                   [](TrelvinApplication& a) { a.showNewWorkspaceDialog(GraphicsApi::OpenGL); }}),
    [](const testing::TestParamInfo<DialogFlowCase>& info) { return std::string(info.param.name); });

// Every way the playground saves reports a write that fails in an error
// dialog naming the file, keeps the workspace marked as changed and goes no
// further (no restart, no load, no quit). The file cannot be written because
// a folder stands at its name, or because it is read-only (mode 0444), which
// the save refuses for root as well.
class TrelvinFailedSaveTest;

struct FailedSaveCase {
    const char* name;
    // Saves the current workspace, whose file is `file`, and answers what the flow asks.
    void (*save)(TrelvinFailedSaveTest& test, const fs::path& file);
    bool readOnly = false;
};

class TrelvinFailedSaveTest : public TrelvinApplicationTest, public testing::WithParamInterface<FailedSaveCase> {
public:
    using TrelvinApplicationTest::frames;
    using TrelvinApplicationTest::scratch;
    using TrelvinApplicationTest::trelvin;
    void answerReplaceQuestion(size_t button) { answerQuestion(SaveBeforeReplaceUI::kPopupId, button); }
    void answerQuitQuestion(size_t button) { answerQuestion(SaveOnQuitUI::kPopupId, button); }
    void chooseInDialog(const fs::path& file) { answer(file); }
};

TEST_P(TrelvinFailedSaveTest, ShowsAnErrorNamingTheFileAndKeepsTheChanges) {
    const fs::path current = scratch.path / "a.qkzarn";
    writeFile(current, kWorkspace);
    openAndWait(current);
    dismissErrors();
    trelvin->workspace->addSceneObject();
    const fs::path file = scratch.path / "taken.qkzarn";
    const std::string theirs = R"({"graphicsApi": "zarn", "scene": {"objects": []}, "version": 2})";
    if (GetParam().readOnly) {
        writeFile(file, theirs);
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    } else {
        fs::create_directories(file);
    }
    // The workspace's own file becomes the folder; Save As chooses it.
    trelvin->workspace->path = file;
    SDL_FlushEvent(SDL_QUIT);

    GetParam().save(*this, file);
    frames();

    // The atomic write's own sentence says why the save failed.
    const std::string reason = GetParam().readOnly
                                   ? "You have no permission to write '" + file.string() + "'; it was left as it was."
                                   : "Could not replace '" + file.string() + "': Is a directory.";
    EXPECT_TRUE(errorShown("Failed to save workspace '" + file.string() + "'. " + reason))
        << testing::PrintToString(errors());
    if (GetParam().readOnly) {
        EXPECT_EQ(readFile(file), theirs);
    } else {
        EXPECT_TRUE(fs::is_directory(file));
    }
    ASSERT_TRUE(trelvin->workspace);
    EXPECT_TRUE(trelvin->workspace->hasUnsavedChanges());
    EXPECT_FALSE(Application::instance()->requestedGraphicsApi);
    EXPECT_FALSE(trelvin->loader);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0,
              std::string_view(GetParam().name).starts_with("SaveOnQuit"))
        << "only the quit question's Save asks to quit again (and then asks again)";
    SDL_FlushEvent(SDL_QUIT);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, TrelvinFailedSaveTest,
    testing::Values(
        FailedSaveCase{"CtrlS", [](TrelvinFailedSaveTest& test, const fs::path&) {
                           test.trelvin->saveWorkspace();
                       }},
        FailedSaveCase{"SaveAs",
                       [](TrelvinFailedSaveTest& test, const fs::path& file) {
                           test.trelvin->workspace->path = test.scratch.path / "a.qkzarn";
                           test.chooseInDialog(file);
                           test.trelvin->showSaveWorkspaceDialog();
                       }},
        FailedSaveCase{"BeforeRestart",
                       [](TrelvinFailedSaveTest& test, const fs::path&) {
                           test.trelvin->restartIn(GraphicsApi::OpenGL);
                           test.frames();
                           test.answerReplaceQuestion(0);
                       }},
        FailedSaveCase{"BeforeOpen",
                       [](TrelvinFailedSaveTest& test, const fs::path&) {
                           test.trelvin->openRecentWorkspace(test.scratch.path / "a.qkzarn");
                           test.frames();
                           test.answerReplaceQuestion(0);
                       }},
        FailedSaveCase{"SaveOnQuit",
                       [](TrelvinFailedSaveTest& test, const fs::path&) {
                           EXPECT_FALSE(test.trelvin->canQuit());
                           test.frames();
                           test.answerQuitQuestion(0);
                       }},
        FailedSaveCase{"CtrlSReadOnly", [](TrelvinFailedSaveTest& test, const fs::path&) {
                           test.trelvin->saveWorkspace();
                       }, true},
        FailedSaveCase{"SaveAsReadOnly",
                       [](TrelvinFailedSaveTest& test, const fs::path& file) {
                           test.trelvin->workspace->path = test.scratch.path / "a.qkzarn";
                           test.chooseInDialog(file);
                           test.trelvin->showSaveWorkspaceDialog();
                       }, true},
        FailedSaveCase{"BeforeRestartReadOnly",
                       [](TrelvinFailedSaveTest& test, const fs::path&) {
                           test.trelvin->restartIn(GraphicsApi::OpenGL);
                           test.frames();
                           test.answerReplaceQuestion(0);
                       }, true},
        FailedSaveCase{"BeforeOpenReadOnly",
                       [](TrelvinFailedSaveTest& test, const fs::path&) {
                           test.trelvin->openRecentWorkspace(test.scratch.path / "a.qkzarn");
                           test.frames();
                           test.answerReplaceQuestion(0);
                       }, true},
        FailedSaveCase{"SaveOnQuitReadOnly",
                       [](TrelvinFailedSaveTest& test, const fs::path&) {
                           EXPECT_FALSE(test.trelvin->canQuit());
                           test.frames();
                           test.answerQuitQuestion(0);
                       }, true}),
    [](const testing::TestParamInfo<FailedSaveCase>& info) { return std::string(info.param.name); });

class TrelvinFailedSwitchTest;

struct SwitchCase {
    const char* name;
    // Asks for the restart in OpenGL.
    void (*request)(TrelvinFailedSwitchTest& test);
    // What the error dialog says after the sentence on the back end, with
    // "{}" for the test's scratch folder.
    const char* detail;
};

class TrelvinFailedSwitchTest : public TrelvinApplicationTest, public testing::WithParamInterface<SwitchCase> {
public:
    void chooseNewOpenGlWorkspace() {
        answer(scratch.path / "w" / "demo");
        trelvin->showNewWorkspaceDialog(GraphicsApi::OpenGL);
        frames();
    }
    void openOpenGlWorkspace() {
        writeFile(scratch.path / "g.qkogl", R"({"graphicsApi": "opengl", "version": 2})");
        trelvin->openWorkspace(scratch.path / "g.qkogl");
        finishLoad();
    }
};

// A switch to OpenGL whose back end cannot be started falls back to
// Direct3D 11 (the framework's part: shutdown, then re-init on the previous
// API with the failed one recorded). The re-init says so in an error dialog,
// with the file that was written for the switch, and does not ask again.
TEST_P(TrelvinFailedSwitchTest, FallbackShowsAnErrorNamingWhatWasWritten) {
    const SwitchCase& entry = GetParam();
    entry.request(*this);
    Application& app = *Application::instance();
    ASSERT_EQ(app.requestedGraphicsApi, GraphicsApi::OpenGL);

    app.requestedGraphicsApi.reset();
    trelvin->shutdown();
    app.finishTasks();
    app.failedGraphicsApi = GraphicsApi::OpenGL;
    trelvin->reinit();
    app.failedGraphicsApi.reset();
    finishLoad();

    std::string detail = entry.detail;
    if (const size_t at = detail.find("{}"); at != std::string::npos) {
        detail.replace(at, 2, scratch.path.string());
    }
    EXPECT_TRUE(errorShown("The OpenGL back end is not available; the program stays on DirectX 11." + detail))
        << testing::PrintToString(errors());
    EXPECT_FALSE(app.requestedGraphicsApi) << "the switch is not asked for again";
    EXPECT_FALSE(trelvin->restartApi);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TrelvinFailedSwitchTest,
    testing::Values(
        SwitchCase{"NewWorkspace", [](TrelvinFailedSwitchTest& test) { test.chooseNewOpenGlWorkspace(); },
                   " The new workspace was written to '{}/w/demo.qkogl', its stage files beside it; it opens once "
                   "the OpenGL back end is available."},
        SwitchCase{"OpenGlWorkspaceOpened", [](TrelvinFailedSwitchTest& test) { test.openOpenGlWorkspace(); },
                   " The workspace '{}/g.qkogl' is for OpenGL and was not opened."},
        SwitchCase{"SystemMenuRestart",
                   [](TrelvinFailedSwitchTest&) { Application::instance()->requestedGraphicsApi = GraphicsApi::OpenGL; },
                   ""}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

} // namespace
