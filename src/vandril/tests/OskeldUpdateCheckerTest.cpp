#include "vandril/app/OskeldUpdateChecker.h"

#include "vandril/core/Settings.h"
#include "vandril/core/TaskManager.h"

#include "LoopbackOptions.h"
#include "TlsTestServer.h"
#include "support/LogCapture.h"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing_support::loopbackOptions;
using testing_support::TlsTestReply;
using testing_support::TlsTestServer;

constexpr int64_t kNow = 16'000'000'000'000'000; // some time in 2020, in 100 ns units

class OskeldUpdateCheckerTest : public testing::Test {
protected:
    OskeldUpdateCheckerTest() {
        fs::remove_all(folder);
        taskManager.addCallbackQueue(1);
        checker.clock = [] { return kNow; };
    }
    ~OskeldUpdateCheckerTest() override { fs::remove_all(folder); }

    void serve(int status, std::string body) {
        server.onRequest([status, body](const std::string&) {
            return TlsTestReply{{TlsTestServer::response(status, status == 200 ? "OK" : "Not Found", body)}};
        });
    }
    // One check to its end: the worker step, then the callback on this (main) thread.
    void runCheck(bool force) {
        checker.check(force);
        taskManager.waitUntilIdle();
        taskManager.processCallbacks();
    }
    std::optional<int64_t> storedTimestamp() {
        int64_t value = 0;
        if (!settings.getInt64("general", "updateCheckTimestamp", value)) {
            return std::nullopt;
        }
        return value;
    }

    fs::path folder = fs::temp_directory_path() / ("update-checker-" + std::to_string(getpid()));
    Settings settings{folder / "test.config"};
    TlsTestServer server;
    LogCapture log;
    TaskManager taskManager{2};
    // A loaded machine may take a while over a TLS handshake under the sanitizers:
    // only the test of a silent server waits for a short time-out.
    OskeldUpdateChecker checker{&settings, &taskManager, nullptr, "127.0.0.1", loopbackOptions(server)};
};

TEST_F(OskeldUpdateCheckerTest, DefaultHostIsUnderTheReservedInvalidDomain) {
    EXPECT_TRUE(OskeldUpdateChecker::defaultHost().ends_with(".invalid"));
}

TEST_F(OskeldUpdateCheckerTest, SilentCheckWithinOneDaySkipsTheServer) {
    serve(200, R"({"url":"https://example.test/new","year":"2021","month":"1","day":"1"})");
    settings.setInt64("general", "updateCheckTimestamp", kNow - OskeldUpdateChecker::kOneDay);
    runCheck(false);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_THAT(log.text(), HasSubstr("info: Checking for new Oskeld verison.\n"
                                      "info: It has been less than 1 day since the last check for a new Oskeld "
                                      "version. Not continuing with check.\n"));
    EXPECT_EQ(storedTimestamp(), kNow - OskeldUpdateChecker::kOneDay);
    EXPECT_FALSE(checker.busy);
}

TEST_F(OskeldUpdateCheckerTest, SilentCheckOneUnitAfterADayAsksTheServer) {
    serve(200, R"({"url":"https://example.test/new","year":"2020","month":"5","day":"7"})");
    settings.setInt64("general", "updateCheckTimestamp", kNow - OskeldUpdateChecker::kOneDay - 1);
    runCheck(false);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("GET /latest.json HTTP/1.1\r\n"));
    EXPECT_THAT(server.requests()[0], HasSubstr("\r\nUser-Agent: Oskeld/1.0\r\n"));
    EXPECT_THAT(log.text(), HasSubstr("info: It has been more than 1 day since the last check for a new Oskeld "
                                      "version. Beginning version check.\n"));
    EXPECT_EQ(storedTimestamp(), kNow);
}

TEST_F(OskeldUpdateCheckerTest, ForcedCheckAlwaysAsksTheServer) {
    serve(200, R"({"url":"https://example.test/new"})");
    settings.setInt64("general", "updateCheckTimestamp", kNow);
    runCheck(true);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_THAT(log.text(), HasSubstr("info: Forcing a version check.\n"));
    EXPECT_FALSE(checker.busy);
}

struct DocumentCase {
    const char* name;
    std::string body;
    std::optional<std::string> result;
    const char* logged;   // a line the log holds
    bool timestampWritten;
};

class OskeldUpdateCheckerDocumentTest : public OskeldUpdateCheckerTest,
                                        public testing::WithParamInterface<DocumentCase> {};

TEST_P(OskeldUpdateCheckerDocumentTest, EvaluatesTheDocument) {
    const DocumentCase& c = GetParam();
    serve(200, c.body);
    EXPECT_EQ(checker.checkTask(), c.result);
    EXPECT_THAT(log.text(), HasSubstr(c.logged));
    EXPECT_EQ(storedTimestamp().has_value(), c.timestampWritten);
    if (c.timestampWritten) {
        EXPECT_EQ(storedTimestamp(), kNow);
    }
}

std::string dated(const char* year, const char* month, const char* day) {
    return std::string(R"({"url":"https://example.test/get","year":")") + year + R"(","month":")" + month +
           R"(","day":")" + day + R"("})";
}

const std::string kUrl = "https://example.test/get";

const DocumentCase documentCases[] = {
    {"SameDayIsNotNewer", dated("2020", "05", "07"), std::nullopt,
     "info: Received latest version information. 2020.5.7 is not newer than the current version 2020.5.7\n", true},
    {"NextDayIsNewer", dated("2020", "5", "8"), kUrl,
     "info: Received latest version information. 2020.5.8 is newer than the current version 2020.5.7!\n", true},
    {"NextMonthIsNewer", dated("2020", "6", "1"), kUrl, "2020.6.1 is newer", true},
    {"NextYearIsNewer", dated("2021", "1", "1"), kUrl, "2021.1.1 is newer", true},
    {"EarlierYearIsNotNewer", dated("2019", "12", "31"), std::nullopt, "2019.12.31 is not newer", true},
    {"AbsentDateFieldsReadAsZero", R"({"url":"https://example.test/get"})", std::nullopt, "0.0.0 is not newer", true},
    {"NonDecimalFieldsReadAsZero", dated("2021x", "+6", "0x1"), std::nullopt, "0.0.0 is not newer", true},
    {"OverflowingYearReadsAsZero", dated("99999999999999", "1", "1"), std::nullopt, "0.1.1 is not newer", true},
    {"NegativeYearIsAnInteger", dated("-1", "1", "1"), std::nullopt, "-1.1.1 is not newer", true},
    {"NonStringUrlIsATypeError", R"({"url":5,"year":"2021"})", std::nullopt,
     "error: Error deserializing latest version json. Type error 302. ", false},
    {"NonStringDateIsATypeError", R"({"url":"https://example.test/get","year":2021})", std::nullopt,
     "error: Error deserializing latest version json. Type error 302. ", false},
    {"BodyThatIsNotJsonIsAParseError", "<html>hello</html>", std::nullopt,
     "error: Error deserializing latest version json. Parse error 101. ", false},
    {"NoUrlIsSilent", R"({"year":"2030","month":"1","day":"1"})", std::nullopt, "", false},
    {"NonObjectIsSilent", R"([1,2,3])", std::nullopt, "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, OskeldUpdateCheckerDocumentTest, testing::ValuesIn(documentCases),
                         [](const testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

TEST_F(OskeldUpdateCheckerTest, NoUrlLogsNothingAfterTheRequest) {
    serve(200, R"({"year":"2030"})");
    EXPECT_EQ(checker.checkTask(), std::nullopt);
    EXPECT_EQ(log.text(), "");
}

TEST_F(OskeldUpdateCheckerTest, AnErrorPageIsAFailedRequest) {
    serve(404, R"({"url":"https://example.test/get","year":"2030"})");
    runCheck(true);
    EXPECT_THAT(log.text(), HasSubstr("warning: Failed to get latest version from server.\n"));
    EXPECT_EQ(storedTimestamp(), std::nullopt);
    EXPECT_FALSE(checker.busy);
}

TEST_F(OskeldUpdateCheckerTest, ASilentServerTimesOutAndBusyClears) {
    server.onRequest([](const std::string&) { return TlsTestReply{{}, false}; });
    OskeldUpdateChecker impatient{&settings, &taskManager, nullptr, "127.0.0.1", loopbackOptions(server, 500ms)};
    impatient.check(true);
    taskManager.waitUntilIdle();
    taskManager.processCallbacks();
    EXPECT_THAT(log.text(), HasSubstr("warning: Failed to get latest version from server.\n"));
    EXPECT_FALSE(impatient.busy);
}

TEST_F(OskeldUpdateCheckerTest, ACheckWhileBusyIsIgnored) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.onRequest([released](const std::string&) {
        released.wait();
        return TlsTestReply{{TlsTestServer::response(200, "OK", R"({"url":"https://example.test/get"})")}};
    });
    checker.check(true);
    EXPECT_TRUE(checker.busy);
    checker.check(true);
    checker.check(false);
    release.set_value();
    taskManager.waitUntilIdle();
    EXPECT_TRUE(checker.busy); // until the main thread has handled the answer
    taskManager.processCallbacks();
    EXPECT_FALSE(checker.busy);
    EXPECT_EQ(server.requests().size(), 1u);
    const std::string text = log.text();
    EXPECT_EQ(text.find("Checking for new Oskeld verison."), text.rfind("Checking for new Oskeld verison."));
}

// Quitting during a check destroys the checker while its task still waits for
// the server: the check stops there, records nothing and reaches nothing of
// the checker. The wait only keeps a failing test from hanging.
TEST_F(OskeldUpdateCheckerTest, DestroyingTheCheckerStopsTheCheckWaitingForASilentServer) {
    std::promise<void> requested;
    server.onRequest([&requested](const std::string&) {
        requested.set_value();
        return TlsTestReply{{}, false};
    });
    // No time-out of the transfer ends the wait before the test's own.
    platform::HttpsOptions patient = loopbackOptions(server, 10min);
    patient.lowSpeedTime = 10min;
    auto leaving = std::make_unique<OskeldUpdateChecker>(&settings, &taskManager, nullptr, "127.0.0.1", patient);
    leaving->clock = [] { return kNow; };
    leaving->check(true);
    requested.get_future().wait();
    leaving.reset();
    auto idle = std::async(std::launch::async, [this] { taskManager.waitUntilIdle(); });
    const bool stopped = idle.wait_for(60s) == std::future_status::ready;
    if (!stopped) {
        server.stop(); // ends the request, so the test can end
    }
    idle.wait();
    taskManager.processCallbacks();
    EXPECT_TRUE(stopped) << "the check went on after its checker was destroyed";
    EXPECT_THAT(log.text(), HasSubstr("info: The check for a new Oskeld version was stopped.\n"));
    EXPECT_THAT(log.text(), testing::Not(HasSubstr("Failed to get latest version from server.")));
    EXPECT_EQ(storedTimestamp(), std::nullopt);
}

TEST_F(OskeldUpdateCheckerTest, AnyExceptionInTheWorkerStepIsLoggedAndBusyClears) {
    checker.clock = []() -> int64_t { throw std::runtime_error("clock broke"); };
    runCheck(false);
    EXPECT_THAT(log.text(), HasSubstr("error: The check for a new Oskeld version failed: clock broke\n"));
    EXPECT_FALSE(checker.busy);
    EXPECT_TRUE(server.requests().empty());
}

TEST(ParseDateFieldTest, ReadsOnlyWholeDecimalIntegers) {
    const std::pair<const char*, int> cases[] = {{"2020", 2020}, {"05", 5}, {"-3", -3}, {"", 0},  {"x", 0},
                                                 {"7x", 0},      {" 7", 0}, {"+7", 0},  {"1e3", 0}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(parseDateField(text), value) << text;
    }
}

} // namespace
