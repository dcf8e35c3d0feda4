// TEST SUPPORT: a test program that links this file runs all its tests on an
// X server of its own (OwnXServer.h), named by DISPLAY from before the first
// test; where Xvfb is not installed, DISPLAY stays as it was (a server the
// whole run shares, or none, and the tests skip).

#include "platform/testsupport/OwnXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class OwnDisplay : public testing::Environment {
public:
    void SetUp() override {
        if (!testsupport::xvfbInstalled()) {
            return;
        }
        server_ = std::make_unique<testsupport::OwnXServer>();
        ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_->name().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<testsupport::OwnXServer> server_;
};

[[maybe_unused]] testing::Environment* const ownDisplay = testing::AddGlobalTestEnvironment(new OwnDisplay);

} // namespace
