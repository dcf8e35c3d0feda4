#include "vandril/app/OskeldUpdateChecker.h"

#include "vandril/app/ImguiManager.h"
#include "vandril/app/UpdateDialogs.h"

#include "vandril/core/HttpRequest.h"
#include "vandril/core/Logger.h"
#include "vandril/core/Settings.h"
#include "vandril/core/TaskManager.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <tuple>

#ifndef UPDATE_HOST
#define UPDATE_HOST "updates.oskeld.invalid"
#endif

namespace {

constexpr int kMainThreadQueue = 1;
constexpr std::string_view kSection = "general";
constexpr std::string_view kTimestampKey = "updateCheckTimestamp";

} // namespace

int parseDateField(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, 10);
    // Only a whole decimal integer counts; "7x", "", "+7" and overflows read as 0.
    if (error != std::errc() || ptr != end) {
        return 0;
    }
    return value;
}

std::string_view OskeldUpdateChecker::defaultHost() {
    return UPDATE_HOST;
}

int64_t OskeldUpdateChecker::systemTimestamp() {
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(since1970).count();
}

OskeldUpdateChecker::OskeldUpdateChecker(Settings* settings, TaskManager* taskManager, ImguiManager* imguiManager,
                                         std::string host, platform::HttpsOptions options,
                                         platform::DesktopShell* shell)
    : settings(settings), taskManager(taskManager), imguiManager(imguiManager), host(std::move(host)),
      options(std::move(options)), shell(shell) {}

OskeldUpdateChecker::~OskeldUpdateChecker() {
    stopSource.request_stop();
}

OskeldUpdateChecker::Request OskeldUpdateChecker::request() const {
    return Request{settings, host, options, clock, stopSource.get_token()};
}

void OskeldUpdateChecker::check(bool force) {
    if (busy.exchange(true)) {
        return;
    }
    consoleLogger->info("Checking for new Oskeld verison.");
    // The callback runs on the main thread, where the checker is destroyed too,
    // so a checker alive when the callback starts stays alive through it.
    std::weak_ptr<OskeldUpdateChecker> alive(std::shared_ptr<OskeldUpdateChecker>(lifetime, this));
    taskManager->addCallbackTask([request = request(), force] { return workerStep(request, force); },
                                 [alive, force](std::optional<std::string> result) {
                                     if (const auto checker = alive.lock()) {
                                         checker->showCheckResult(force, std::move(result));
                                     }
                                 },
                                 kMainThreadQueue);
}

std::optional<std::string> OskeldUpdateChecker::workerStep(const Request& request, bool force) {
    // Whatever fails here ends the check without an answer: an exception
    // escaping the task would skip the callback and leave busy set for good.
    try {
        if (force) {
            consoleLogger->info("Forcing a version check.");
            return fetch(request);
        }
        int64_t stored = 0;
        request.settings->getInt64(kSection, kTimestampKey, stored);
        if (request.clock() - stored <= kOneDay) {
            consoleLogger->info("It has been less than 1 day since the last check for a new Oskeld version. "
                                "Not continuing with check.");
            return std::nullopt;
        }
        consoleLogger->info("It has been more than 1 day since the last check for a new Oskeld version. "
                            "Beginning version check.");
        return fetch(request);
    } catch (const std::exception& error) {
        consoleLogger->error("The check for a new Oskeld version failed: {}", error.what());
    } catch (...) {
        consoleLogger->error("The check for a new Oskeld version failed");
    }
    return std::nullopt;
}

std::optional<std::string> OskeldUpdateChecker::checkTask() {
    return fetch(request());
}

std::optional<std::string> OskeldUpdateChecker::fetch(const Request& request) {
    HttpRequest http(request.host, kUserAgent, request.options);
    auto body = http.get(kDocument, request.stop);
    if (!body && body.error() == HttpRequest::Error::Stopped) {
        consoleLogger->info("The check for a new Oskeld version was stopped.");
        return std::nullopt;
    }
    if (!body) {
        consoleLogger->warn("Failed to get latest version from server.");
        return std::nullopt;
    }

    std::optional<std::string> result;
    using json = nlohmann::json;
    try {
        const json document = json::parse(*body);
        if (!document.contains("url")) {
            return std::nullopt;
        }
        std::string url = document["url"].get<std::string>();
        const int year = parseDateField(document.value("year", std::string("0")));
        const int month = parseDateField(document.value("month", std::string("0")));
        const int day = parseDateField(document.value("day", std::string("0")));
        const bool newer = std::tie(year, month, day) > std::tie(kYear, kMonth, kDay);
        if (newer) {
            result = std::move(url);
        }
        request.settings->setInt64(kSection, kTimestampKey, request.clock());
        if (newer) {
            consoleLogger->info("Received latest version information. {}.{}.{} is newer than the current version "
                                "{}.{}.{}!",
                                year, month, day, kYear, kMonth, kDay);
        } else {
            consoleLogger->info("Received latest version information. {}.{}.{} is not newer than the current "
                                "version {}.{}.{}",
                                year, month, day, kYear, kMonth, kDay);
        }
    } catch (const json::parse_error& error) {
        consoleLogger->error("Error deserializing latest version json. Parse error {}. {}", error.id, error.what());
    } catch (const json::invalid_iterator& error) {
        consoleLogger->error("Error deserializing latest version json. Invalid iterator error {}. {}", error.id,
                             error.what());
    } catch (const json::type_error& error) {
        consoleLogger->error("Error deserializing latest version json. Type error {}. {}", error.id, error.what());
    } catch (const json::out_of_range& error) {
        consoleLogger->error("Error deserializing latest version json. Out of range error {}. {}", error.id,
                             error.what());
    } catch (const json::exception& error) {
        consoleLogger->error("Error deserializing latest version json. Other error {}. {}", error.id, error.what());
    }
    return result;
}

void OskeldUpdateChecker::showCheckResult(bool force, std::optional<std::string> result) {
    busy = false;
    if (imguiManager == nullptr) {
        return; // nothing to show the answer with
    }
    if (result) {
        auto dialog = std::make_shared<DownloadLatestUI>(std::move(*result), shell);
        consoleLogger->info("Prompting user to download new verison at {}", dialog->url);
        imguiManager->addUI(std::move(dialog));
    } else if (force) {
        imguiManager->addUI(std::make_shared<NoNewVersionUI>());
    }
}
