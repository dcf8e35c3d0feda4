#pragma once
// Reads a workspace file on a task worker, so that the frame goes on while
// the file is checked, read, upgraded and (an older ".qkw") renamed for the
// running API. The task builds no GPU object and touches no shared state: it
// works on its own copies of the path and the API and returns the scene, a
// result code and the final path. The application polls the future each
// frame and builds the Workspace on the main thread.
//
// A loader belongs to the main thread. Destroying it drops a result not yet
// taken; a task still running finishes on its copies and its result is
// destroyed with the future's shared state.

#include "trelvin/workspace/WorkspaceScene.h"
#include "vandril/render/GraphicsApi.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>

class TaskManager;

class WorkspaceLoader {
public:
    enum Code : int32_t {
        Loaded = 0,
        FileMissing = 1,
        // The file exists but cannot be opened and read (a folder, a named
        // pipe or another file that is not a regular one, no access, a
        // file-system error while checking it).
        FileUnreadable = 2,
        NoGraphicsApi = 3,
        Direct3D11Workspace = 4,
        OpenGLWorkspace = 5,
        ParseError = 6,
    };

    struct Result {
        // Present only with code Loaded; code Loaded without a scene means the
        // reader failed without saying why.
        std::optional<WorkspaceScene> scene;
        int32_t code = Loaded;
        // The file read; after a ".qkw" was renamed, its new name.
        std::filesystem::path path;
    };

    // `taskManager` must outlive the loader's task (the application's does).
    WorkspaceLoader(TaskManager& taskManager, std::filesystem::path path, GraphicsApi api);
    WorkspaceLoader(const WorkspaceLoader&) = delete;
    WorkspaceLoader& operator=(const WorkspaceLoader&) = delete;

    // Submits the task (any worker); its future replaces `result`.
    void load();
    // True when a result can be taken without waiting.
    bool ready() const;
    // The task's result; call only when ready.
    Result take();

    // The body of the task. Never throws: a file-system error while checking
    // or opening the file is FileUnreadable, logged.
    static Result loadTask(std::filesystem::path path, GraphicsApi api);

    TaskManager& taskManager;
    std::filesystem::path path;
    // The running API, copied in when the loader is made.
    GraphicsApi graphicsApi;
    // Invalid until load.
    std::future<Result> result;
};
