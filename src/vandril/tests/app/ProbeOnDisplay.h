#pragma once
// TEST FIXTURE: a probe program (tests/programs) run under an Xvfb of its own,
// with its settings in a scratch folder: start() returns once the probe has
// reported "ready" and its 1024 × 768 window is mapped. start() asserts, so
// call it through ASSERT_NO_FATAL_FAILURE; check xvfbInstalled() first.

#include "AppTestSupport.h"
#include "XvfbSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace apptest {

class ProbeOnDisplay {
public:
    ProbeOnDisplay() { keepDriversLoaded(); }

    // `program` runs from the output folder, where the plug-in lies beside it.
    void start(const std::string& program) {
        ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
        probe = startOnDisplay({program}, x.name, scratch.path / "config");
        ASSERT_GT(probe->pid, 0);
        ASSERT_TRUE(probe->waitFor("probe: ready\n", std::chrono::seconds(60))) << probe->output;
        window = findMappedWindow(x.display, 1024, 768);
        ASSERT_NE(window, 0u) << probe->output;
    }

    VirtualDisplay x;
    ScratchFolder scratch;
    std::unique_ptr<Child> probe;
    ::Window window = 0;
};

} // namespace apptest
