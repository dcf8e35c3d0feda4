#include "vandril/render/ShaderLoader.h"
#include "vandril/core/PathText.h"

#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include <exception>
#include <filesystem>
#include <string_view>

namespace {

// FileCache error codes as stage errors.
constexpr int32_t kNotFound = int32_t(FileCache::Error::NotFound);
constexpr int32_t kOpenFailed = int32_t(FileCache::Error::OpenFailed);

} // namespace

ShaderLoader::Errors ShaderLoader::errors() const {
    std::lock_guard lock(errorsMutex_);
    return errors_;
}

std::filesystem::path ShaderLoader::watchedPath(size_t stage) const {
    std::filesystem::path path = pathFromWide(desc.stageFiles[stage]);
    if (path.empty() || resourceManager == nullptr || !resourceManager->fileCache().holds(path)) {
        return path;
    }
    // Compiled-in files are named by their place in the source tree: from
    // there their edits are followed; anywhere else their folder is missing
    // and there is nothing to watch.
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    if (!folder.empty() && std::filesystem::status(folder, error).type() == std::filesystem::file_type::not_found) {
        return {};
    }
    return path;
}

std::shared_ptr<ShaderLoader> ShaderLoader::fresh() const {
    return std::make_shared<ShaderLoader>(resourceManager, kernel, desc);
}

void ShaderLoader::supersede() {
    std::lock_guard lock(compileMutex_);
    superseded_ = true;
    if (compileToken_) {
        compileToken_->cancel();
    }
}

bool ShaderLoader::superseded() const {
    std::lock_guard lock(compileMutex_);
    return superseded_;
}

void ShaderLoader::finish(Errors errors, LoaderState state) {
    {
        std::lock_guard lock(errorsMutex_);
        errors_ = std::move(errors);
    }
    state_.store(state, std::memory_order_release);
}

void ShaderLoader::load() noexcept {
    shader.reset();
    {
        std::lock_guard lock(errorsMutex_);
        errors_.failed = false;
    }
    state_.store(LoaderState::Loading, std::memory_order_release);

    Errors errors;
    try {
        FileCache& cache = resourceManager->fileCache();
        for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
            const std::filesystem::path path = pathFromWide(desc.stageFiles[stage]);
            if (path.empty()) {
                continue;
            }
            // A path whose existence cannot be examined (no permission, a
            // malformed name) cannot be opened either.
            try {
                if (!cache.exists(path)) {
                    errors.stageErrors[stage] = kNotFound;
                    errors.failed = true;
                }
            } catch (const std::filesystem::filesystem_error& error) {
                errors.stageErrors[stage] = kOpenFailed;
                errors.failed = true;
                errors.message = error.what();
            }
        }
        if (errors.failed) {
            finish(std::move(errors), LoaderState::Failed);
            return;
        }

        ShaderSources sources;
        for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
            const std::filesystem::path path = pathFromWide(desc.stageFiles[stage]);
            if (path.empty()) {
                continue;
            }
            FileCache::Result file;
            try {
                file = cache.getFile(path, false);
            } catch (const std::filesystem::filesystem_error& error) {
                file.error = FileCache::Error::OpenFailed;
                errors.message = error.what();
            }
            if (file.error != FileCache::Error::Ok) {
                errors.stageErrors[stage] = int32_t(file.error);
                errors.failed = true;
                continue;
            }
            sources.stages[stage] = HashedString(
                std::string_view(reinterpret_cast<const char*>(file.data.data()), file.data.size()));
        }
        if (errors.failed) {
            finish(std::move(errors), LoaderState::Failed);
            return;
        }

        {
            std::lock_guard lock(errorsMutex_);
            errors_ = errors;
        }
        state_.store(LoaderState::Creating, std::memory_order_release);
        std::shared_ptr<ShaderCompileToken> token = kernel->createCompileToken();
        {
            std::lock_guard lock(compileMutex_);
            if (superseded_) {
                errors.failed = true;
                errors.message = "a newer load replaced this one";
                finish(std::move(errors), LoaderState::Failed);
                return;
            }
            compileToken_ = token;
        }
        shader = kernel->createCancellableShader(desc, std::move(sources), token);
        {
            std::lock_guard lock(compileMutex_);
            compileToken_.reset();
        }
        // A program with compile errors stays here with its messages, for the resource to install.
        const bool compiled = shader && shader->errorCount == 0;
        if (!shader) {
            errors.failed = true;
            errors.message = "the kernel made no program";
        }
        finish(std::move(errors), compiled ? LoaderState::Ready : LoaderState::Failed);
    } catch (const std::exception& error) {
        shader.reset();
        errors.failed = true;
        errors.message = error.what();
        finish(std::move(errors), LoaderState::Failed);
    } catch (...) {
        shader.reset();
        errors.failed = true;
        errors.message = "unknown error";
        finish(std::move(errors), LoaderState::Failed);
    }
}
