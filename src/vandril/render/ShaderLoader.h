#pragma once
// Makes a shader program from its stage files: checks that each named stage
// exists (compiled into the manager's file cache or on disk), reads them all
// through the file cache without keeping disk files, and compiles them with the
// render kernel. Owned by its Resource<Shader, ShaderLoader>.
//
// Threads: load() runs on one worker at a time (the resource sees to that);
// state() and errors() may be read from any thread.

#include "vandril/render/LoaderState.h"
#include "vandril/core/PathText.h"
#include "vandril/render/Resource.h"
#include "vandril/render/Shader.h"
#include "vandril/render/ShaderDesc.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

class RenderKernel;
class ShaderCompileToken;
class ResourceManager;

class ShaderLoader : public std::enable_shared_from_this<ShaderLoader> {
public:
    static constexpr size_t kWatchCount = kShaderStageCount;

    // What went wrong in the last load, per stage in stage order: 0 none, else
    // the file cache's code (1 no such file, 2 cannot be opened, 3 empty or
    // unreadable). `failed` is set with any stage error and when the load
    // itself failed (then `message` says why).
    struct Errors {
        std::array<int32_t, kShaderStageCount> stageErrors{};
        bool failed = false;
        std::string message;
    };

    ShaderLoader(ResourceManager* manager, RenderKernel* renderKernel, ShaderDesc shaderDesc)
        : resourceManager(manager), kernel(renderKernel), desc(std::move(shaderDesc)) {}

    // Runs one load; never throws: every failure ends in state Failed.
    void load() noexcept;
    // A loader in state Created for the same manager, kernel and description.
    std::shared_ptr<ShaderLoader> fresh() const;
    // Hands out the program of the last load, leaving none here.
    std::shared_ptr<Shader> takeObject() { return std::move(shader); }
    // The stage file to watch for hot reload; empty when there is nothing on
    // disk to follow: no file for the stage, or a compiled-in file whose
    // folder does not exist (the program runs outside its source tree).
    std::filesystem::path watchedPath(size_t stage) const;

    // A newer load of the same shader replaces this one (any thread): its
    // compile, if one runs, ends at once, and a load not yet begun makes
    // nothing. The resource drops what a superseded load made.
    void supersede();
    bool superseded() const;

    LoaderState state() const { return state_.load(std::memory_order_acquire); }
    Errors errors() const;

    ResourceManager* resourceManager = nullptr;
    RenderKernel* kernel = nullptr;
    // The program made by the last load, until the resource takes it.
    std::shared_ptr<Shader> shader;
    ShaderDesc desc;
    // Set while a task for this loader is queued or running, until its completion.
    std::atomic<bool> scheduled{false};

private:
    void finish(Errors errors, LoaderState state);

    mutable std::mutex errorsMutex_;
    Errors errors_; // guarded by errorsMutex_
    std::atomic<LoaderState> state_{LoaderState::Created};
    mutable std::mutex compileMutex_;
    bool superseded_ = false;                        // guarded by compileMutex_
    std::shared_ptr<ShaderCompileToken> compileToken_; // guarded by compileMutex_: the running compile's
};

using ShaderResource = Resource<Shader, ShaderLoader>;
