#include "vandril/app/FileDialog.h"

#include "platform/process/tests/MockProcessLauncher.h"
#include "support/LogCapture.h"
#include "support/StandInZenity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::ErrorStream;
using platform::test::exited;
using testing::_;
using testing::ElementsAre;
using testing::Return;
using Argv = std::vector<std::string>;

namespace {

struct FilterCase {
    const char* name;
    std::vector<std::string_view> groups;
    bool combinedFirst;
    std::vector<std::wstring> expected;
};

class FileDialogFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileDialogFilterTest, BuildsOnePatternPerGroup) {
    FileDialog dialog;
    dialog.setFilters(std::span<const std::string_view>(GetParam().groups), GetParam().combinedFirst);
    EXPECT_EQ(dialog.filters, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, FileDialogFilterTest,
    testing::Values(
        FilterCase{"WorkspaceGroupsCombinedFirst",
                   {".qkzarn", ".qkogl", ".qkw"},
                   true,
                   {L"*.qkzarn;*.qkogl;*.qkw", L"*.qkzarn", L"*.qkogl", L"*.qkw", L"*.*"}},
        FilterCase{"ExtensionsWithAndWithoutDot", {"png;.jpg"}, false, {L"*.png;*.jpg", L"*.*"}},
        FilterCase{"EmptyPieceBetweenSeparators", {"png;;.jpg"}, false, {L"*.png;*.jpg", L"*.*"}},
        FilterCase{"TrailingSeparator", {"png;jpg;"}, false, {L"*.png;*.jpg", L"*.*"}},
        FilterCase{"CombinedOverGroupsOfSeveral", {"png;jpg", "dds"}, true,
                   {L"*.png;*.jpg;*.dds", L"*.png;*.jpg", L"*.dds", L"*.*"}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(FileDialogTest, SecondSetFiltersAppendsASecondSet) {
    FileDialog dialog;
    const std::vector<std::string> groups{"png"};
    dialog.setFilters(std::span<const std::string>(groups), false);
    dialog.setFilters(std::span<const std::string>(groups), false);
    EXPECT_EQ(dialog.filters, (std::vector<std::wstring>{L"*.png", L"*.*", L"*.png", L"*.*"}));
}

// A scratch folder with a file and a subfolder, removed afterwards.
class FileDialogFolderTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vandril-filedialog-" + std::to_string(::getpid()));
        fs::create_directories(root / "sub");
        std::ofstream(root / "a.png") << "x";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    LogCapture log;
};

TEST_F(FileDialogFolderTest, ListsEachFilterUnderItsOwnPatternAndStartsInTheFilesFolder) {
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    const std::vector<std::string_view> groups{".qkzarn", ".qkogl", ".qkw"};
    dialog.setFilters(std::span<const std::string_view>(groups), true);
    EXPECT_CALL(launcher, run(ElementsAre("zenity", "--file-selection", "--filename=" + root.string() + "/",
                                          "--file-filter=*.qkzarn;*.qkogl;*.qkw | *.qkzarn *.qkogl *.qkw",
                                          "--file-filter=*.qkzarn | *.qkzarn", "--file-filter=*.qkogl | *.qkogl",
                                          "--file-filter=*.qkw | *.qkw", "--file-filter=*.* | *.*"),
                              ErrorStream::Separate))
        .WillOnce(Return(exited(0, root.string() + "/b.qkw\n")));
    const FileDialog::Result result = dialog.open((root / "a.png").wstring());
    EXPECT_EQ(result.status, FileDialog::kChosen);
    EXPECT_EQ(result.path, (root / "b.qkw").wstring());
}

TEST_F(FileDialogFolderTest, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    EXPECT_CALL(launcher, run(ElementsAre("zenity", "--file-selection", "--save", "--confirm-overwrite",
                                          "--filename=" + (root / "sub").string() + "/"),
                              _))
        .WillOnce(Return(exited(0, root.string() + "/new\n")))
        .WillOnce(Return(exited(0, root.string() + "/kept.txt\n")));
    EXPECT_EQ(dialog.save((root / "sub").wstring(), ".qkzarn").path, (root / "new.qkzarn").wstring());
    // The extension of the first save stays; a name with its own is kept.
    EXPECT_EQ(dialog.save((root / "sub").wstring(), "other").path, (root / "kept.txt").wstring());
}

// zenity asks before replacing the name as typed; a name that the default
// extension turns into an existing file is asked about here.
TEST_F(FileDialogFolderTest, SaveAsksBeforeTheDefaultExtensionReplacesAFile) {
    std::ofstream(root / "taken.qkzarn") << "x";
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    const auto question = ElementsAre("zenity", "--question", "--no-markup",
                                      "--text=taken.qkzarn already exists.\nDo you want to replace it?",
                                      "--ok-label=Replace", "--cancel-label=Cancel");
    const auto selection = ElementsAre("zenity", "--file-selection", "--save", "--confirm-overwrite",
                                       "--filename=" + root.string() + "/");
    testing::InSequence order;
    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "taken").string() + "\n")));
    EXPECT_CALL(launcher, run(question, _)).WillOnce(Return(exited(1))); // no: choose again
    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "fresh").string() + "\n")));
    EXPECT_EQ(dialog.save(root.wstring(), "qkzarn").path, (root / "fresh.qkzarn").wstring());

    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "taken").string() + "\n")));
    EXPECT_CALL(launcher, run(question, _)).WillOnce(Return(exited(0))); // yes
    EXPECT_EQ(dialog.save(root.wstring(), "qkzarn").path, (root / "taken.qkzarn").wstring());

    // Typed with its extension, the name was zenity's to ask about.
    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "taken.qkzarn").string() + "\n")));
    EXPECT_EQ(dialog.save(root.wstring(), "qkzarn").status, FileDialog::kChosen);
}

TEST_F(FileDialogFolderTest, MissingPathIsTriedAsAFolderAndNoPathReopensTheLastChoice) {
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    const fs::path missing = root / "missing";
    testing::InSequence order;
    EXPECT_CALL(launcher, run(ElementsAre("zenity", "--file-selection"), _)).WillOnce(Return(exited(1)));
    EXPECT_CALL(launcher, run(ElementsAre("zenity", "--file-selection", "--filename=" + missing.string() + "/"), _))
        .WillOnce(Return(exited(0, (root / "sub" / "x.png").string() + "\n")));
    EXPECT_CALL(launcher,
                run(ElementsAre("zenity", "--file-selection", "--filename=" + (root / "sub").string() + "/"), _))
        .WillOnce(Return(exited(1)));
    EXPECT_EQ(dialog.open(L"").status, FileDialog::kCancelled);
    EXPECT_EQ(dialog.open(missing.wstring()).status, FileDialog::kChosen);
    EXPECT_EQ(dialog.open(L"").status, FileDialog::kCancelled);
}

struct ProposalCase {
    const char* name;
    // The start path below the scratch folder, and the --filename argument
    // expected for it below the scratch folder.
    const char* start;
    const char* filename;
};

class FileDialogProposalTest : public FileDialogFolderTest, public testing::WithParamInterface<ProposalCase> {};

// A save dialog's start path that does not exist is a proposed file: zenity
// gets it without a trailing separator, so it opens the folder and fills in
// the name. A folder that does not exist cannot be opened; the nearest one
// above it is. Existing paths still give their folder.
TEST_P(FileDialogProposalTest, SaveOpensTheFolderAndFillsInTheName) {
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    EXPECT_CALL(launcher, run(ElementsAre("zenity", "--file-selection", "--save", "--confirm-overwrite",
                                          "--filename=" + root.string() + "/" + GetParam().filename),
                              _))
        .WillOnce(Return(exited(1)));
    EXPECT_EQ(dialog.save((root / GetParam().start).wstring(), "qkzarn").status, FileDialog::kCancelled);
}

INSTANTIATE_TEST_SUITE_P(
    StartPaths, FileDialogProposalTest,
    testing::Values(ProposalCase{"MissingFileInAFolder", "sub/Pellmar.qkzarn", "sub/Pellmar.qkzarn"},
                    ProposalCase{"MissingFileInAMissingFolder", "Trelvin/deeper/Pellmar.qkzarn", "Pellmar.qkzarn"},
                    ProposalCase{"ExistingFile", "a.png", ""},
                    ProposalCase{"ExistingFolder", "sub", "sub/"}),
    [](const testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    int exitCode;
    const char* output;
    const char* errorOutput;
    int status;
    // What the user is shown; empty for no message.
    const char* message;
};

class FileDialogStatusTest : public testing::TestWithParam<StatusCase> {};

// A failure is shown to the user with its reason (zenity's own words when
// it gave any); a cancel is the user's answer and shows nothing.
TEST_P(FileDialogStatusTest, TellsCancelledFromFailedAndShowsWhyItFailed) {
    LogCapture log;
    testing::NiceMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    std::vector<std::string> shown;
    dialog.reportError = [&shown](const std::string& message) { shown.push_back(message); };
    ON_CALL(launcher, run(_, _))
        .WillByDefault(Return(exited(GetParam().exitCode, GetParam().output, GetParam().errorOutput)));
    for (const bool saving : {false, true}) {
        const FileDialog::Result result = saving ? dialog.save(L"", "png") : dialog.open(L"");
        EXPECT_EQ(result.status, GetParam().status);
        EXPECT_EQ(result.path.empty(), result.status != FileDialog::kChosen);
    }
    // Only failures are logged; a cancel is the user's answer.
    EXPECT_EQ(log.text().find("error: The file dialog failed") != std::string::npos,
              GetParam().status == FileDialog::kError);
    const std::string message = GetParam().message;
    const std::vector<std::string> expected =
        message.empty() ? std::vector<std::string>() : std::vector<std::string>(2, message);
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, FileDialogStatusTest,
    testing::Values(
        StatusCase{"Chosen", 0, "/tmp/a.png\n", "", FileDialog::kChosen, ""},
        StatusCase{"Cancelled", 1, "", "", FileDialog::kCancelled, ""},
        StatusCase{"OtherExit", 5, "/tmp/a.png\n", "", FileDialog::kError,
                   "The file dialog could not be shown. zenity ended with exit status 5."},
        StatusCase{"NoDisplay", 255, "", "\n(zenity:7): Gtk-WARNING **: cannot open display: :99\n",
                   FileDialog::kError,
                   "The file dialog could not be shown. zenity ended with exit status 255: (zenity:7): "
                   "Gtk-WARNING **: cannot open display: :99"},
        StatusCase{"NoPath", 0, "", "", FileDialog::kError, "The file dialog could not be shown. zenity returned no file."},
        StatusCase{"Killed", 128 + 9, "", "", FileDialog::kError,
                   "The file dialog could not be shown. zenity ended with exit status 137."}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(FileDialogTest, MissingZenityIsAnErrorShownWithItsReason) {
    LogCapture log;
    testing::NiceMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    std::vector<std::string> shown;
    dialog.reportError = [&shown](const std::string& message) { shown.push_back(message); };
    ON_CALL(launcher, run(_, _))
        .WillByDefault(Return(std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory))));
    EXPECT_EQ(dialog.open(L"/tmp").status, FileDialog::kError);
    EXPECT_NE(log.text().find("Failed to start the file dialog (zenity)"), std::string::npos);
    const std::string expected = "The file dialog could not be shown. zenity could not be started: " +
                                 std::make_error_code(std::errc::no_such_file_or_directory).message() + ".";
    EXPECT_EQ(shown, std::vector<std::string>(1, expected));
}

struct RequiredExtensionCase {
    const char* name;
    const char* path;
    const char* extension;
    const char* expected;
};

class RequiredExtensionTest : public testing::TestWithParam<RequiredExtensionCase> {};

TEST_P(RequiredExtensionTest, ReplacesAMissingOrDifferentExtension) {
    EXPECT_EQ(withRequiredExtension(GetParam().path, GetParam().extension), fs::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RequiredExtensionTest,
    testing::Values(RequiredExtensionCase{"NoExtension", "/w/demo", ".qkzarn", "/w/demo.qkzarn"},
                    RequiredExtensionCase{"OtherExtension", "/w/other.json", ".qkzarn", "/w/other.qkzarn"},
                    RequiredExtensionCase{"OlderExtension", "/w/a.qkw", ".qkogl", "/w/a.qkogl"},
                    RequiredExtensionCase{"SameExtension", "/w/a.qkzarn", ".qkzarn", "/w/a.qkzarn"},
                    RequiredExtensionCase{"ExtensionWithoutDot", "/w/a.json", "qkzarn", "/w/a.qkzarn"},
                    RequiredExtensionCase{"CaseDiffers", "/w/a.QKZARN", ".qkzarn", "/w/a.qkzarn"},
                    RequiredExtensionCase{"NoneRequired", "/w/a.json", "", "/w/a"}),
    [](const testing::TestParamInfo<RequiredExtensionCase>& info) { return std::string(info.param.name); });

// With a required extension the chosen name is finished as the caller will
// write it: "other.json" becomes "other.qkogl" (this save's extension, not
// the first save's), and when that file exists the question is about it; a
// no shows the dialog again.
TEST_F(FileDialogFolderTest, RequiredExtensionReplacesTheTypedOneAndAsksAboutTheResult) {
    std::ofstream(root / "other.qkogl") << "x";
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    FileDialog dialog(launcher);
    const auto question = ElementsAre("zenity", "--question", "--no-markup",
                                      "--text=other.qkogl already exists.\nDo you want to replace it?",
                                      "--ok-label=Replace", "--cancel-label=Cancel");
    const auto selection = ElementsAre("zenity", "--file-selection", "--save", "--confirm-overwrite",
                                       "--filename=" + root.string() + "/");
    testing::InSequence order;
    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "first").string() + "\n")));
    EXPECT_EQ(dialog.save(root.wstring(), ".qkzarn").path, (root / "first.qkzarn").wstring());

    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "other.json").string() + "\n")));
    EXPECT_CALL(launcher, run(question, _)).WillOnce(Return(exited(1))); // no: choose again
    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "fresh.json").string() + "\n")));
    EXPECT_EQ(dialog.save(root.wstring(), ".qkogl", FileDialog::Extension::Require).path,
              (root / "fresh.qkogl").wstring());

    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "other").string() + "\n")));
    EXPECT_CALL(launcher, run(question, _)).WillOnce(Return(exited(0))); // yes
    EXPECT_EQ(dialog.save(root.wstring(), ".qkogl", FileDialog::Extension::Require).path,
              (root / "other.qkogl").wstring());

    // Typed as it is written, the name was zenity's to ask about.
    EXPECT_CALL(launcher, run(selection, _)).WillOnce(Return(exited(0, (root / "other.qkogl").string() + "\n")));
    EXPECT_EQ(dialog.save(root.wstring(), ".qkogl", FileDialog::Extension::Require).status, FileDialog::kChosen);
}

// The stand-in zenity first on PATH, run through the real launcher.
class FileDialogZenityTest : public FileDialogFolderTest {
protected:
    void SetUp() override {
        FileDialogFolderTest::SetUp();
        zenity = std::make_unique<StandInZenity>(root / "bin");
    }
    void TearDown() override {
        zenity.reset();
        FileDialogFolderTest::TearDown();
    }

    void answer(const std::string& mode, const std::string& path = "") { zenity->answer(mode, path); }
    std::vector<std::string> recordedArguments() { return zenity->recordedArguments(); }

    std::unique_ptr<StandInZenity> zenity;
};

TEST_F(FileDialogZenityTest, AnswersCancelAndFailureThroughTheRealLauncher) {
    FileDialog dialog;
    const std::vector<std::string> groups{"png"};
    dialog.setFilters(std::span<const std::string>(groups), false);

    answer("answer", (root / "a.png").string());
    FileDialog::Result result = dialog.open((root / "a.png").wstring());
    EXPECT_EQ(result.status, FileDialog::kChosen);
    EXPECT_EQ(result.path, (root / "a.png").wstring()); // the GTK noise stays out of the path
    EXPECT_THAT(recordedArguments(), ElementsAre("--file-selection", "--filename=" + root.string() + "/",
                                                 "--file-filter=*.png | *.png", "--file-filter=*.* | *.*"));

    answer("cancel");
    EXPECT_EQ(dialog.open(L"").status, FileDialog::kCancelled);
    answer("fail");
    EXPECT_EQ(dialog.open(L"").status, FileDialog::kError);

    answer("answer", (root / "sub" / "scene").string());
    result = dialog.save((root / "sub").wstring(), "qkzarn");
    EXPECT_EQ(result.path, (root / "sub" / "scene.qkzarn").wstring());
    EXPECT_THAT(recordedArguments(), ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                                                 "--filename=" + (root / "sub").string() + "/",
                                                 "--file-filter=*.png | *.png", "--file-filter=*.* | *.*"));
}

} // namespace

namespace {

// A quit while a dialog or its replace question is open: the launcher sees a
// stop request on the run the quit came during, and ends that run as a stop
// does; the other runs answer as the user would (a save chooses "taken",
// which exists, so that the save asks whether to replace it).
class QuitDuringDialogLauncher : public platform::ProcessLauncher {
public:
    std::expected<void, std::error_code> start(const Argv&) override { return {}; }
    std::expected<void, std::error_code> startWithFallback(const Argv&, const Argv&) override { return {}; }
    std::expected<platform::ProcessOutput, std::error_code> run(const Argv& argv, ErrorStream) override {
        return runStoppable(argv, ErrorStream::Separate, {});
    }
    std::expected<platform::StreamedRunEnd, std::error_code>
    runStreaming(const Argv&, const std::function<void(std::string_view)>&, std::stop_token,
                 std::chrono::milliseconds) override {
        return platform::StreamedRunEnd{};
    }
    std::expected<platform::ProcessOutput, std::error_code> runStoppable(const Argv& argv, ErrorStream,
                                                                         std::stop_token stop) override {
        calls.push_back(argv.at(1));
        if (stop.stop_requested()) {
            platform::ProcessOutput ended;
            ended.stopped = true;
            ended.exitCode = 128 + 9;
            return ended;
        }
        return argv.at(1) == "--question" ? exited(0) : exited(0, chosen.string() + "\n");
    }

    fs::path chosen;
    // The second argument of each run: "--file-selection" or "--question".
    std::vector<std::string> calls;
};

struct QuitCase {
    const char* name;
    // Which run the quit comes during (1 the first).
    int quitDuring;
    // Runs the dialog on `dialog`; its status.
    int (*show)(FileDialog& dialog, const fs::path& root);
    std::vector<std::string> expectedCalls;
};

class FileDialogQuitTest : public FileDialogFolderTest, public testing::WithParamInterface<QuitCase> {};

// Every dialog a quit can meet ends as cancelled (no error shown, nothing
// chosen), and nothing is shown after it: a replace question ended so does
// not show the dialog again as its "no" would.
TEST_P(FileDialogQuitTest, EndsAsCancelledAndShowsNothingMore) {
    std::ofstream(root / "taken.qkzarn") << "x";
    QuitDuringDialogLauncher launcher;
    launcher.chosen = root / "taken";
    FileDialog dialog(launcher);
    int runs = 0;
    dialog.runner = [&](const std::function<void(std::stop_token)>& work) {
        std::stop_source quit;
        if (++runs == GetParam().quitDuring) {
            quit.request_stop();
        }
        work(quit.get_token());
    };
    std::vector<std::string> errors;
    dialog.reportError = [&errors](const std::string& message) { errors.push_back(message); };

    EXPECT_EQ(GetParam().show(dialog, root), FileDialog::kCancelled);
    EXPECT_EQ(launcher.calls, GetParam().expectedCalls);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, FileDialogQuitTest,
    testing::Values(
        QuitCase{"Open",
                 1,
                 [](FileDialog& d, const fs::path& r) { return d.open(r.wstring()).status; },
                 {"--file-selection"}},
        QuitCase{"Save",
                 1,
                 [](FileDialog& d, const fs::path& r) { return d.save(r.wstring(), "qkzarn").status; },
                 {"--file-selection"}},
        QuitCase{"SaveRequiringItsExtension",
                 1,
                 [](FileDialog& d, const fs::path& r) {
                     return d.save(r.wstring(), "qkzarn", FileDialog::Extension::Require).status;
                 },
                 {"--file-selection"}},
        QuitCase{"ReplaceQuestionOfASave",
                 2,
                 [](FileDialog& d, const fs::path& r) { return d.save(r.wstring(), "qkzarn").status; },
                 {"--file-selection", "--question"}}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// The replace question asked on its own (an export onto an earlier output)
// keeps the file when a quit ends it, as its Cancel does.
TEST(FileDialogTest, ReplaceQuestionEndedByAQuitKeepsTheFile) {
    QuitDuringDialogLauncher launcher;
    const auto quitting = [](const std::function<void(std::stop_token)>& work) {
        std::stop_source quit;
        quit.request_stop();
        work(quit.get_token());
    };
    EXPECT_EQ(askToReplace("out.dds", launcher, quitting), std::optional<bool>(false));
    const auto answering = [](const std::function<void(std::stop_token)>& work) { work({}); };
    EXPECT_EQ(askToReplace("out.dds", launcher, answering), std::optional<bool>(true));
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"--question", "--question"}));
}

} // namespace
