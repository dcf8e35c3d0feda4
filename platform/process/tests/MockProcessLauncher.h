#pragma once
// A GoogleMock stand-in for ProcessLauncher, for the tests of code that starts
// programs: expectations match the argument vector, and `exited` makes the
// result of a program that ran to its end.

#include "platform/process/ProcessLauncher.h"

#include <expected>
#include <gmock/gmock.h>
#include <string>
#include <system_error>
#include <vector>

namespace platform::test {

class MockProcessLauncher : public ProcessLauncher {
public:
    MOCK_METHOD((std::expected<void, std::error_code>), start, (const std::vector<std::string>&), (override));
    MOCK_METHOD((std::expected<void, std::error_code>), startWithFallback,
                (const std::vector<std::string>&, const std::vector<std::string>&), (override));
    MOCK_METHOD((std::expected<ProcessOutput, std::error_code>), run, (const std::vector<std::string>&, ErrorStream),
                (override));
    MOCK_METHOD((std::expected<StreamedRunEnd, std::error_code>), runStreaming,
                (const std::vector<std::string>&, const std::function<void(std::string_view)>&, std::stop_token,
                 std::chrono::milliseconds),
                (override));
};

inline std::expected<ProcessOutput, std::error_code> exited(int code, std::string output = "",
                                                            std::string errorOutput = "") {
    return ProcessOutput{code, std::move(output), false, std::move(errorOutput)};
}

} // namespace platform::test
