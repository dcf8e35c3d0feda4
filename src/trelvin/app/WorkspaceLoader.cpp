#include "trelvin/app/WorkspaceLoader.h"

#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/core/Logger.h"
#include "vandril/core/RegularFile.h"
#include "vandril/core/TaskManager.h"

#include <chrono>
#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

WorkspaceLoader::Result failure(int32_t code, const fs::path& path) {
    WorkspaceLoader::Result result;
    result.code = code;
    result.path = path;
    return result;
}

WorkspaceLoader::Result unreadable(const fs::path& path) {
    consoleLogger->error("Failed to load workspace '{}'. Could not open file stream.", path.string());
    return failure(WorkspaceLoader::FileUnreadable, path);
}

int32_t codeOf(WorkspaceReadStatus status) {
    switch (status) {
    case WorkspaceReadStatus::NoGraphicsApi:
        return WorkspaceLoader::NoGraphicsApi;
    case WorkspaceReadStatus::Direct3D11Workspace:
        return WorkspaceLoader::Direct3D11Workspace;
    case WorkspaceReadStatus::OpenGLWorkspace:
        return WorkspaceLoader::OpenGLWorkspace;
    case WorkspaceReadStatus::JsonError:
        return WorkspaceLoader::ParseError;
    default:
        return WorkspaceLoader::Loaded;
    }
}

// An older ".qkw" file takes the running API's extension: copied without
// overwriting, the old file removed only after the copy. Returns the name to
// use from now on (the old one when either step failed).
fs::path renameOlderWorkspace(const fs::path& path, GraphicsApi api) {
    if (path.extension() != ".qkw") {
        return path;
    }
    fs::path renamed = path;
    renamed.replace_extension(workspaceExtension(api));
    if (renamed == path) {
        return path;
    }
    // Another workspace of that name is never replaced: this one keeps its
    // name, and saving it asks for a file (TrelvinApplication::saveWorkspace).
    // A status that cannot be read counts as taken (its type is then "none").
    std::error_code error;
    if (fs::symlink_status(renamed, error).type() != fs::file_type::not_found) {
        consoleLogger->warn("Workspace '{}' keeps its name: '{}' exists already. Saving it asks for a file name.",
                            path.string(), renamed.string());
        return path;
    }
    if (!fs::copy_file(path, renamed, fs::copy_options::none, error)) {
        consoleLogger->warn("Workspace '{}' keeps its name: it could not be copied to '{}': {}", path.string(),
                            renamed.string(), error.message());
        return path;
    }
    if (!fs::remove(path, error)) {
        consoleLogger->warn("Workspace '{}' keeps its name: it was copied to '{}', but could not be removed: {}",
                            path.string(), renamed.string(), error.message());
        return path;
    }
    return renamed;
}

WorkspaceLoader::Result read(const fs::path& path, GraphicsApi api) {
    // Only regular files (links followed) are read, by the type of the file
    // actually opened: opening a named pipe would wait for a writer, and a
    // worker waiting there would hold the program's exit; folders, devices
    // and sockets hold no workspace either.
    auto file = openRegularFile(path);
    if (!file && file.error() == RegularFileError::NotFound) {
        consoleLogger->error("Failed to load workspace '{}'. File does not exist.", path.string());
        return failure(WorkspaceLoader::FileMissing, path);
    }
    // A folder is told as unreadable, as one that opens and cannot be read.
    std::error_code ignored;
    if (!file && file.error() == RegularFileError::NotRegular && !fs::is_directory(path, ignored)) {
        consoleLogger->error("Failed to load workspace '{}'. Not a regular file.", path.string());
        return failure(WorkspaceLoader::FileUnreadable, path);
    }
    if (!file) {
        return unreadable(path);
    }
    std::istream& in = *file->stream;
    // Stored paths are resolved against the file's folder, so the process's
    // working directory is never changed here.
    WorkspaceReadStatus readStatus = WorkspaceReadStatus::Read;
    std::optional<WorkspaceScene> scene = readWorkspaceJson(readStatus, api, in, fs::absolute(path).parent_path());
    file->stream.reset();
    if (!scene) {
        return failure(codeOf(readStatus), path);
    }
    WorkspaceLoader::Result result;
    result.scene = std::move(scene);
    result.path = renameOlderWorkspace(path, api);
    return result;
}

} // namespace

WorkspaceLoader::WorkspaceLoader(TaskManager& manager, fs::path file, GraphicsApi api)
    : taskManager(manager), path(std::move(file)), graphicsApi(api) {}

void WorkspaceLoader::load() {
    result = taskManager.addTask(0, [file = path, api = graphicsApi]() mutable {
        return loadTask(std::move(file), api);
    });
}

bool WorkspaceLoader::ready() const {
    return result.valid() && result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

WorkspaceLoader::Result WorkspaceLoader::take() {
    Result taken = result.get();
    path = taken.path;
    return taken;
}

WorkspaceLoader::Result WorkspaceLoader::loadTask(fs::path path, GraphicsApi api) {
    try {
        return read(path, api);
    } catch (const std::exception& exception) {
        consoleLogger->error("Failed to load workspace '{}'. {}", path.string(), exception.what());
        return failure(FileUnreadable, path);
    }
}
