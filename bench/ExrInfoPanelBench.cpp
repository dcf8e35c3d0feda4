// The viewer's OpenEXR panel per frame with every section open: one part of a
// file with 200 attributes of its own (cycling through scalars, strings,
// vectors, boxes, matrices, chromaticities, key and time codes, so that a
// third expand into sub-rows) besides the standard ones, and a
// red/green/blue/alpha and a diffuse layer, read by the OpenEXR reader and
// drawn in a headless ImGui frame. The argument is the window's height: 720
// (the viewer's window, most rows clipped) or 30000 (every row on screen).
// Reports frames per second and, after two warm-up frames, "new_per_frame"
// (operator new calls) and "imgui_allocs_per_frame" (ImGui's own).

#include "fennoth/ui/ExrInfoUI.h"
#include "vandril/tests/ExrTestFiles.h"
#include "vandril/tests/support/ImguiHarness.h"

#include "CountedImguiFrames.h"

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfKeyCodeAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <benchmark/benchmark.h>

#include <string>


namespace {

constexpr int kAttributes = 200;

void addAttribute(Imf::Header& header, int i) {
    const std::string name = "attribute" + std::to_string(1000 + i);
    switch (i % 10) {
    case 0: header.insert(name, Imf::FloatAttribute(0.1f * float(i))); break;
    case 1: header.insert(name, Imf::IntAttribute(i)); break;
    case 2: header.insert(name, Imf::StringAttribute("a text attribute of the benchmark file")); break;
    case 3: header.insert(name, Imf::V2fAttribute(Imath::V2f(0.1f, float(i)))); break;
    case 4: header.insert(name, Imf::V3iAttribute(Imath::V3i(i, 2 * i, 3 * i))); break;
    case 5: header.insert(name, Imf::Box2iAttribute(Imath::Box2i({0, 0}, {i, i}))); break;
    case 6: header.insert(name, Imf::M44fAttribute(Imath::M44f())); break;
    case 7: header.insert(name, Imf::ChromaticitiesAttribute(Imf::Chromaticities())); break;
    case 8: header.insert(name, Imf::KeyCodeAttribute(Imf::KeyCode(1, 2, 3, i, 5, 4, 64))); break;
    default: header.insert(name, Imf::TimeCodeAttribute(Imf::TimeCode(1, 2, 3, 4))); break;
    }
}

std::unique_ptr<OpenExrLoader> readBenchFile() {
    exr_test::TestImage image;
    for (const char* channel : {"R", "G", "B", "A", "diffuse.R", "diffuse.G", "diffuse.B"}) {
        image.channels.push_back({channel});
    }
    Imf::Header header = exr_test::makeHeader(image);
    for (int i = 0; i < kAttributes; ++i) {
        addAttribute(header, i);
    }
    return exr_test::readExr(exr_test::writeScanLine(image, &header));
}

void BM_ExrPanelEverySectionOpen(benchmark::State& state) {
    countImguiAllocations();
    const std::unique_ptr<OpenExrLoader> reader = readBenchFile();
    if (reader == nullptr || reader->parts.size() != 1 || reader->parts[0].attributes.size() < kAttributes) {
        state.SkipWithError("the benchmark file did not read");
        return;
    }
    ExrInfoUI panel;
    panel.setParts(reader->parts);
    panel.openSections = true;
    ImguiHarness imgui(ImVec2(1280.0f, float(state.range(0))));
    runCountedFrames(state, imgui, [&] { panel.draw(); });
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["attributes"] = double(panel.parts[0].attributes.size());
}
BENCHMARK(BM_ExrPanelEverySectionOpen)->Arg(720)->Arg(30000)->Unit(benchmark::kMicrosecond);

} // namespace
