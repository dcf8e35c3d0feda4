#include "fennoth/document/DocumentTexture.h"

#include "fennoth/render/DocumentRenderer.h"
#include "vandril/app/Application.h"
#include "vandril/app/Keyboard.h"
#include "vandril/app/Mouse.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/core/TaskManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

namespace {

bool isReady(const std::future<TextureHistogram>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The sample's four components as floats: by value conversion, no normalisation.
std::array<float, 4> toFloats(const pixtype::WideSample& sample) {
    return std::visit(
        [](const auto& components) {
            return std::array<float, 4>{float(components[0]), float(components[1]), float(components[2]),
                                        float(components[3])};
        },
        sample);
}

// (d − start) / extent × count, truncated, never beyond the last texel: at the
// quad's far edge the quotient can round up to exactly 1 in float.
uint32_t texelIndex(float d, float start, float end, uint32_t count) {
    const double fraction = (double(d) - start) / (double(end) - start);
    const auto index = uint32_t(std::max(0.0, fraction * count));
    return count == 0 ? 0 : std::min(index, count - 1);
}

} // namespace

DocumentTexture::DocumentTexture(hostimg::UniqueTexture cpuTexture, pixtype::Format textureFormat,
                                 std::string_view textureName, TaskManager& taskManager)
    : texture(std::move(cpuTexture)), format(textureFormat), name(textureName) {
    if (!texture.empty()) {
        sampler.emplace(hostimg::TextureView(texture));
        restartValueRanges(taskManager);
    }
    renderer = std::make_shared<DocumentRenderer>(*this, AllSlices | AllDepthSlices | AllFaces);
    if (Renderer* frameRenderer = Application::instance()->renderer.get()) {
        frameRenderer->addRenderer(std::shared_ptr<CustomRenderer>(renderer));
    }
    renderer->fit();
}

DocumentTexture::~DocumentTexture() {
    // The task reads the texture: it must end before the storage is freed.
    waitForValueRanges();
}

void DocumentTexture::waitForValueRanges() {
    if (histogramFuture.valid()) {
        histogramFuture.wait();
    }
}

void DocumentTexture::restartValueRanges(TaskManager& taskManager) {
    waitForValueRanges();
    histogram.reset();
    histogramFuture = {};
    if (texture.empty()) {
        return;
    }
    const hostimg::TextureView view(texture);
    histogramFuture = taskManager.addTask(0, [&taskManager, view] { return TextureHistogram(taskManager, view); });
}

bool DocumentTexture::hasPendingWork() const {
    return !histogram && histogramFuture.valid() && !isReady(histogramFuture);
}

void DocumentTexture::update(bool imageAreaHovered) {
    const Window* window = Application::instance()->window.get();
    if (window == nullptr) {
        // No input without a window: nothing is hovered and nothing pans.
        static const Mouse noMouse;
        static const Keyboard noKeyboard;
        update(false, noMouse, noKeyboard);
        return;
    }
    update(imageAreaHovered, window->mouse, window->keyboard);
}

void DocumentTexture::update(bool imageAreaHovered, const Mouse& mouse, const Keyboard& keyboard) {
    if (!renderer) {
        return;
    }
    takeHistogram();
    // A zoomed or panned image runs on under the side panels, the menu bar
    // and the bottom bar, which hide it: a texel is under the mouse only
    // while the mouse is over the image area itself.
    if (imageAreaHovered) {
        locateHoveredTexel(mouse.position);
    } else {
        hoveredTexel = {};
    }
    readHoveredTexel();
    if (imageAreaHovered) {
        panAndZoom(mouse, keyboard);
    }
}

void DocumentTexture::takeHistogram() {
    if (histogram || !isReady(histogramFuture)) {
        return;
    }
    try {
        histogram.emplace(histogramFuture.get());
        if (consoleLogger) {
            consoleLogger->debug("Value ranges of {} in", printableText(name));
        }
    } catch (const std::exception& error) {
        consoleLogger->error("Value ranges of {} failed: {}", printableText(name), error.what());
    }
}

void DocumentTexture::locateHoveredTexel(glm::vec2 mouse) {
    const glm::vec3 d = renderer->screenToDocument * glm::vec3(mouse, 1.0f);
    const auto quad = std::find_if(renderer->quads.begin(), renderer->quads.end(), [&](const DocumentQuad& q) {
        return q.left <= d.x && d.x < q.right && q.top <= d.y && d.y < q.bottom;
    });
    hoveredTexel = {};
    if (quad == renderer->quads.end()) {
        return;
    }
    HoveredTexel& t = hoveredTexel;
    t.x = texelIndex(d.x, quad->left, quad->right, quad->width);
    t.y = texelIndex(d.y, quad->top, quad->bottom, quad->height);
    const hostimg::TextureView view(texture);
    if (!view.empty() && view.dimension() == hostimg::TextureDimension::Texture3D) {
        t.z = quad->slice;
        // A mip one slice deep has its only slice at 0 rather than 0 / 0.
        t.w = quad->depth > 1 ? float(t.z) / float(quad->depth - 1) : 0.0f;
    } else {
        t.slice = quad->slice;
    }
    t.u = float(t.x) / float(std::max(quad->width, 2u) - 1);
    t.v = float(t.y) / float(std::max(quad->height, 2u) - 1);
    t.mip = quad->mip;
    t.face = quad->face;
    t.valid = true;
}

void DocumentTexture::readHoveredTexel() {
    if (!hoveredTexel.valid) {
        // The value resets with the position, in the kind last read; the
        // read-outs show nothing at all while no texel is hovered.
        hoveredColor = {0.0f, 0.0f, 0.0f, 1.0f};
        std::visit([](auto& components) { components = {0, 0, 0, 1}; }, hoveredValue);
        return;
    }
    if (!sampler) {
        hoveredValue = pixtype::WideSample();
    } else {
        std::array<pixtype::WideSample, hostimg::kSampleScratchSize> scratch;
        const HoveredTexel& t = hoveredTexel;
        hoveredValue = sampler->sample({t.x, t.y, t.z}, scratch, t.slice, t.face, t.mip);
    }
    hoveredColor = toFloats(hoveredValue);
}

void DocumentTexture::panAndZoom(const Mouse& mouse, const Keyboard& keyboard) {
    using Key = Keyboard::Key;
    float step = std::max(std::log(renderer->zoomPercent() / 100.0f), 1.0f);
    if (keyboard.isDown(Key::LeftCtrl) || keyboard.isDown(Key::RightCtrl)) {
        step *= 4.0f;
    }
    if (mouse.isDown(MouseButton::Left)) {
        renderer->pan(mouse.position - mouse.previousPosition);
    } else if (keyboard.isDown(Key::Left)) {
        renderer->pan({step, 0.0f});
    } else if (keyboard.isDown(Key::Right)) {
        renderer->pan({-step, 0.0f});
    } else if (keyboard.isDown(Key::Up)) {
        renderer->pan({0.0f, step});
    } else if (keyboard.isDown(Key::Down)) {
        renderer->pan({0.0f, -step});
    }
    if (mouse.wheel != 0) {
        const DocumentRenderer::Area& area = renderer->imageArea;
        const glm::vec2 anchor = hoveredTexel.valid ? mouse.position
                                                    : glm::vec2((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        renderer->zoomAbout(anchor, renderer->zoomPosition + float(mouse.wheel) / DocumentRenderer::kZoomStepCount);
    }
}
