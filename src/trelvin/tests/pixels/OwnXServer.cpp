// The pixel tests read their window back from the X server. On a server that
// other test programs share, another program's window can lie over it and the
// read returns what covers it; so where Xvfb is installed the tests run on a
// server of their own. Apart from the tests: Xlib's Window type would clash
// with the engine's.

// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "app/XvfbSupport.h"

#include <cstdlib>
#include <memory>

namespace {

class OwnXServer : public testing::Environment {
public:
    void SetUp() override {
        if (!apptest::xvfbInstalled()) {
            return; // the shared server named by DISPLAY, if any
        }
        server_ = std::make_unique<apptest::VirtualDisplay>();
        ASSERT_NE(server_->display, nullptr) << "Xvfb did not start";
        setenv("DISPLAY", server_->name.c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<apptest::VirtualDisplay> server_;
};

[[maybe_unused]] testing::Environment* const ownXServer = testing::AddGlobalTestEnvironment(new OwnXServer);

} // namespace
