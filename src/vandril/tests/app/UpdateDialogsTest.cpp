#include "vandril/app/OskeldUpdateChecker.h"
#include "vandril/app/UpdateDialogs.h"

#include "vandril/core/Settings.h"

#include "../support/LogCapture.h"
#include "ImguiManagerFixture.h"
#include "LoopbackOptions.h"
#include "TlsTestServer.h"
#include "platform/process/tests/MockProcessLauncher.h"
#include "platform/shell/DesktopShell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using namespace std::chrono_literals;
using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Return;

class UpdateDialogsTest : public testing::Test, public ImguiManagerFixture {
protected:
    UpdateDialogsTest() {
        ON_CALL(launcher, start(_)).WillByDefault(Return(std::expected<void, std::error_code>()));
        tasks.addCallbackQueue(1);
        checker.clock = [] { return int64_t(16'000'000'000'000'000); };
    }

    void serve(int status, std::string body) {
        server.onRequest([status, body](const std::string&) {
            return testing_support::TlsTestReply{{testing_support::TlsTestServer::response(status, "Status", body)}};
        });
    }
    void runCheck(bool force) {
        checker.check(force);
        tasks.waitUntilIdle();
        tasks.processCallbacks();
        manager->update();
        manager->update();
    }
    bool popupShown(const char* name) {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        return window != nullptr && window->Active;
    }

    LogCapture log;
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    platform::DesktopShell shell{launcher, {}};
    Settings settings{scratch.path / "update.config"};
    testing_support::TlsTestServer server;
    // Workers of its own, which end with the test: TLS leaves per-thread state
    // in a worker until that thread ends.
    TaskManager tasks{2};
    OskeldUpdateChecker checker{&settings,   &tasks,
                                manager.get(), "127.0.0.1", testing_support::loopbackOptions(server),
                                &shell};
};

TEST_F(UpdateDialogsTest, DownloadHandsAnHttpsAddressToTheOpenerAsOneArgument) {
    const std::string url = "https://example.test/get?a=1&b=$(id);x";
    EXPECT_CALL(launcher, start(ElementsAre("xdg-open", url))).Times(1);
    auto dialog = std::make_shared<DownloadLatestUI>(url, &shell);
    manager->addUI(std::shared_ptr<UI>(dialog));
    dialog->download();
    EXPECT_EQ(dialog->id, 0); // closed
    EXPECT_THAT(log.text(), HasSubstr("info: Beginning download of new Oskeld version at " + url + "\n"));
}

TEST_F(UpdateDialogsTest, DownloadOfAnotherSchemeStartsNothing) {
    for (const char* url : {"file:///etc/passwd", "http://example.test/get", "javascript:alert(1)", ""}) {
        DownloadLatestUI dialog(url, &shell);
        dialog.download(); // the strict mock fails on any start
    }
}

TEST_F(UpdateDialogsTest, CloseDeclines) {
    auto dialog = std::make_shared<DownloadLatestUI>("https://example.test/get", &shell);
    manager->addUI(std::shared_ptr<UI>(dialog));
    dialog->decline();
    EXPECT_EQ(dialog->id, 0);
    EXPECT_THAT(log.text(), HasSubstr("info: New version declined :(\n"));
}

TEST_F(UpdateDialogsTest, NewerReleaseOffersItsDownloadPage) {
    serve(200, R"({"url":"https://example.test/new","year":"2020","month":"5","day":"8"})");
    runCheck(false);
    ASSERT_EQ(manager->sharedUis.size(), 1u);
    auto* dialog = dynamic_cast<DownloadLatestUI*>(manager->sharedUis[0].ui.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->url, "https://example.test/new");
    EXPECT_TRUE(popupShown("##newerversionavailable"));
    EXPECT_THAT(log.text(), HasSubstr("info: Prompting user to download new verison at https://example.test/new\n"));
    EXPECT_FALSE(checker.busy);
}

TEST_F(UpdateDialogsTest, FailedForcedCheckSaysTheProgramIsUpToDate) {
    serve(404, "<h1>Not Found</h1>");
    runCheck(true);
    ASSERT_EQ(manager->sharedUis.size(), 1u);
    EXPECT_NE(dynamic_cast<NoNewVersionUI*>(manager->sharedUis[0].ui.get()), nullptr);
    EXPECT_TRUE(popupShown("##nonewversion"));
    EXPECT_THAT(log.text(), HasSubstr("warning: Failed to get latest version from server.\n"));
}

TEST_F(UpdateDialogsTest, SilentCheckWithoutNewerReleaseShowsNothing) {
    serve(404, "<h1>Not Found</h1>");
    runCheck(false);
    serve(200, R"({"url":"https://example.test/new","year":"2020","month":"5","day":"7"})");
    settings.remove("general", "updateCheckTimestamp");
    runCheck(false);
    EXPECT_TRUE(manager->sharedUis.empty());
    EXPECT_FALSE(popupShown("##nonewversion"));
}

} // namespace
