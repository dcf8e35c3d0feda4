#pragma once
// Asks the update server whether a release newer than this one (2020-05-07)
// exists and, if so, offers its download page. A silent check runs at most once
// a day; a forced check always asks and says so when nothing newer exists.
// The request and its evaluation run on a task worker, the answer is shown on
// the main thread through the ImGui manager.
//
// check() and showCheckResult() run on the main thread, the worker step and
// checkTask() on one task worker; `busy` is read by the Help menu.

#include "platform/http/HttpsClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

class ImguiManager;
class Settings;
class TaskManager;
namespace platform {
class DesktopShell;
}

class OskeldUpdateChecker {
public:
    // The release date of this program.
    static constexpr int kYear = 2020;
    static constexpr int kMonth = 5;
    static constexpr int kDay = 7;
    // One day in the timestamp's units (100 ns).
    static constexpr int64_t kOneDay = 864'000'000'000;
    static constexpr std::string_view kUserAgent = "Oskeld/1.0";
    static constexpr std::string_view kDocument = "latest.json";

    // The host the build was configured with (UPDATE_HOST in CMake).
    static std::string_view defaultHost();
    // The system time in 100-nanosecond units since 1970-01-01 UTC.
    static int64_t systemTimestamp();

    // `shell` opens the download page (the desktop's shell when null); with no
    // ImGui manager a check shows nothing (its result is only logged). The
    // settings and the task manager must outlive every check's task (the
    // Application waits for its tasks before it destroys its settings); the
    // ImGui manager and the shell must outlive the checker. The checker itself
    // may go while its check still runs: the task holds what it uses, and an
    // answer that arrives after the checker is gone is dropped.
    OskeldUpdateChecker(Settings* settings, TaskManager* taskManager, ImguiManager* imguiManager,
                        std::string host = std::string(defaultHost()), platform::HttpsOptions options = {},
                        platform::DesktopShell* shell = nullptr);
    // Stops a check that is still waiting for the server, so that quitting
    // (which destroys the checker with the program's implementation and then
    // waits for the task pool) never waits for a server that does not answer.
    ~OskeldUpdateChecker();
    OskeldUpdateChecker(const OskeldUpdateChecker&) = delete;
    OskeldUpdateChecker& operator=(const OskeldUpdateChecker&) = delete;

    // Starts a check unless one is running; `force` skips the once-a-day limit.
    void check(bool force);
    // Fetches and evaluates the update document: the download address when the
    // server names a newer release. Records the time of the check when the
    // document held a "url".
    std::optional<std::string> checkTask();
    // Main thread: clears busy and shows the answer.
    void showCheckResult(bool force, std::optional<std::string> result);

    Settings* settings;
    TaskManager* taskManager;
    ImguiManager* imguiManager;
    // Set by check() before the task is queued, cleared by showCheckResult().
    std::atomic<bool> busy{false};
    // The clock of the timestamps; tests replace it before the first check.
    std::function<int64_t()> clock = &OskeldUpdateChecker::systemTimestamp;

private:
    // What a check's task uses, copied when the check starts: quitting while a
    // check waits for a slow server deletes the checker (with the program's
    // implementation) before the task ends, so the task never reaches into it.
    struct Request {
        Settings* settings;
        std::string host;
        platform::HttpsOptions options;
        std::function<int64_t()> clock;
        std::stop_token stop;
    };

    Request request() const;
    static std::optional<std::string> workerStep(const Request& request, bool force);
    static std::optional<std::string> fetch(const Request& request);

    std::string host;
    platform::HttpsOptions options;
    platform::DesktopShell* shell;
    // Lives as long as the checker: an answer's callback holds it weakly and
    // reaches the checker only while it exists.
    std::shared_ptr<char> lifetime = std::make_shared<char>();
    // Requested when the checker goes; every check's request holds its token.
    std::stop_source stopSource;
};

// A date field of the update document as a number: a string that is a whole
// decimal integer (optionally negative) that fits an int, else 0.
int parseDateField(std::string_view text);
