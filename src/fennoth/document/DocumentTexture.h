#pragma once
// One texture of a document: the CPU texture, a sampler for reading single
// texels, its value ranges (computed by a background task), the renderer that
// draws it and the texel under the mouse.
//
// Threads: built on the thread that builds the document (a task worker for an
// opened file); update and every member read by the UI belong to the main
// thread. The value-range task only reads the texture; the destructor waits
// for it, so the storage outlives every read.

#include "fennoth/analysis/TextureHistogram.h"
#include "fennoth/document/HoveredTexel.h"

#include "hostimg/Sampler.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/FormatInfo.h"
#include "pixtype/WideSample.h"

#include <glm/vec2.hpp>

#include <array>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DocumentRenderer;
class Keyboard;
class Mouse;
class TaskManager;

class DocumentTexture {
public:
    // Stores the texture; with storage, builds the sampler and starts the
    // value-range task on `taskManager`. Creates the renderer (all slices,
    // depth slices and faces), registers it with the application's Renderer
    // and asks it to fit the texture into its image area.
    DocumentTexture(hostimg::UniqueTexture cpuTexture, pixtype::Format textureFormat, std::string_view textureName,
                    TaskManager& taskManager);
    DocumentTexture(const DocumentTexture&) = delete;
    DocumentTexture& operator=(const DocumentTexture&) = delete;
    // Waits for the value-range task before the texture goes.
    ~DocumentTexture();

    // Per frame, main thread: takes finished value ranges in, finds and reads
    // the texel under the application window's mouse while the image area
    // is hovered (none otherwise), and applies pan and zoom input then.
    void update(bool imageAreaHovered);
    // The same with the input given (what update reads from the window).
    void update(bool imageAreaHovered, const Mouse& mouse, const Keyboard& keyboard);

    // True while the value-range task runs and its result was not taken yet.
    bool hasPendingWork() const;
    // Waits for a running value-range task: before the texels change, and
    // before the texture goes.
    void waitForValueRanges();
    // Drops the value ranges and computes them again (after the texels changed).
    void restartValueRanges(TaskManager& taskManager);

    hostimg::UniqueTexture texture;
    // The reader's format; 0 for a composed texture.
    pixtype::Format format;
    // Present only when the texture has storage.
    std::optional<hostimg::Sampler> sampler;
    std::future<TextureHistogram> histogramFuture;
    std::optional<TextureHistogram> histogram;
    std::shared_ptr<DocumentRenderer> renderer;
    std::string name;
    HoveredTexel hoveredTexel;
    // (0, 0, 0, 1) while no texel is hovered: not a value to show.
    std::array<float, 4> hoveredColor{0.0f, 0.0f, 0.0f, 1.0f};
    // The exact value read; (0, 0, 0, 1) of the same kind while no texel is hovered.
    pixtype::WideSample hoveredValue;

private:
    void takeHistogram();
    void locateHoveredTexel(glm::vec2 mouse);
    void readHoveredTexel();
    void panAndZoom(const Mouse& mouse, const Keyboard& keyboard);
};
