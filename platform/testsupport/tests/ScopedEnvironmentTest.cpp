#include "platform/testsupport/ScopedEnvironment.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using testing_support::ScopedEnvironment;

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// What a test does that sets a variable and then fails an assertion.
void setThenFail() {
    ScopedEnvironment environment;
    environment.set("SCOPED_ENV_TEST_SET", "inside");
    environment.unset("SCOPED_ENV_TEST_KEPT");
    environment.set("SCOPED_ENV_TEST_KEPT", "changed twice");
    ASSERT_TRUE(false) << "leaves the test early";
}

TEST(ScopedEnvironmentTest, PutsBackValuesAndAbsencesAfterAFailedAssertion) {
    ::unsetenv("SCOPED_ENV_TEST_SET");
    ::setenv("SCOPED_ENV_TEST_KEPT", "before", 1);
    EXPECT_FATAL_FAILURE(setThenFail(), "leaves the test early");
    EXPECT_EQ(variable("SCOPED_ENV_TEST_SET"), std::nullopt);
    EXPECT_EQ(variable("SCOPED_ENV_TEST_KEPT"), "before");
    ::unsetenv("SCOPED_ENV_TEST_KEPT");
}

TEST(ScopedEnvironmentTest, HoldsTheValueWhileItLives) {
    ::unsetenv("SCOPED_ENV_TEST_SET");
    {
        const ScopedEnvironment environment("SCOPED_ENV_TEST_SET", "inside");
        EXPECT_EQ(variable("SCOPED_ENV_TEST_SET"), "inside");
    }
    EXPECT_EQ(variable("SCOPED_ENV_TEST_SET"), std::nullopt);
}

} // namespace
