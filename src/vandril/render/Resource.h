#pragma once
// A shared, hot-reloadable handle to a GPU object made from files: a shader
// program (Resource<Shader, ShaderLoader>) or a texture (Resource<Texture,
// TextureLoader>). The ResourceManager creates each one with its loader and
// starts its first load; loads run as TaskManager tasks on workers, and their
// results are installed on the main thread from callback queue 1 and announced
// through `changed`. From the end of its first load on, whatever its result,
// the resource watches its files and loads again when one changes: a file
// missing at first is loaded once it is created, one refused at first once it
// is fixed.
//
// Reloads: the newest load always wins. Each load is numbered when it starts;
// a result that finishes after a newer one was installed is dropped. A loader
// runs in one task at a time: a reload that finds it queued or busy gives the
// resource a fresh loader with the same description.
//
// Threads: everything but the loader's own load() runs on the main thread (or,
// for a synchronous resource, on the thread that requested it). Only ever
// created through std::make_shared.
//
// The loader type L provides: kWatchCount, watchedPath(i), load(), takeObject(),
// fresh(), the atomic flag `scheduled` and state().

#include "vandril/core/FileSystemMonitor.h"
#include "vandril/core/Signal.h"
#include "vandril/core/TaskManager.h"
#include "vandril/render/LoadGate.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

class ResourceManager;

template <typename T, typename L> class Resource : public std::enable_shared_from_this<Resource<T, L>> {
public:
    using ChangedSignal = Lib::ProtoSignal<void(const std::shared_ptr<Resource>&)>;
    // The callback queue that the main thread drains once a frame.
    static constexpr int kMainQueue = 1;

    // No object, no watches. A resource made from memory passes a null loader
    // and watches nothing. `gate` is the manager's; loads pass it first.
    Resource(TaskManager* taskManager, fsm::FileSystemMonitor* monitor, std::shared_ptr<L> loader,
             bool asynchronous, std::shared_ptr<LoadGate> gate = {})
        : loader_(std::move(loader)), taskManager_(taskManager), fileSystemMonitor_(monitor),
          asynchronous_(asynchronous), gate_(std::move(gate)) {}
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // The installed object; empty before the first completed load and after a
    // load that produced nothing.
    const std::shared_ptr<T>& get() const { return resource_; }
    // For its state and errors; empty for a resource made from memory.
    const std::shared_ptr<L>& loader() const { return loader_; }
    // Whether watch `index` is active (one per shader stage, one for a texture).
    bool watching(size_t index) const { return index < watches_.size() && !watches_[index].empty(); }

    // Loads again with the same description: what a change of a watched file
    // calls (main thread, from the monitor's dispatch). Does nothing without a loader.
    void reload() {
        if (!loader_) {
            return;
        }
        if (loader_->scheduled.load() || isBusy(loader_->state())) {
            // The load under way is of files that changed since: it ends
            // (a compile that would never finish among them) and its result
            // is dropped.
            if constexpr (requires(L& l) { l.supersede(); }) {
                loader_->supersede();
            }
            loader_ = loader_->fresh();
        }
        if (watchesStarted_) {
            watchLinkTargets();
        }
        load();
    }

    // Emitted after every install that follows a load, with the resource itself.
    ChangedSignal changed;

private:
    friend class ResourceManager;

    // Starts a load: queued on a worker for an asynchronous resource, run here otherwise.
    void load() {
        if (!loader_) {
            return;
        }
        const uint64_t serial = ++startedLoads_;
        if (!asynchronous_) {
            loader_->load();
            complete(serial, loader_->takeObject());
            return;
        }
        loader_->scheduled.store(true);
        std::weak_ptr<L> weakLoader = loader_;
        std::weak_ptr<Resource> weakSelf = this->weak_from_this();
        auto work = [weakLoader, gate = gate_]() -> std::shared_ptr<L> {
            std::shared_ptr<L> loader = weakLoader.lock();
            if (!loader) {
                return {};
            }
            // Once the manager is gone its file cache and kernel may be too.
            if (gate) {
                LoadGate::Pass pass(*gate);
                if (!pass) {
                    return {};
                }
                loader->load();
            } else {
                loader->load();
            }
            if constexpr (requires(L& l) { l.superseded(); }) {
                if (loader->superseded()) {
                    return {};
                }
            }
            return loader;
        };
        auto completion = [weakLoader, weakSelf, gate = gate_, serial](std::shared_ptr<L> loader) {
            if (auto current = weakLoader.lock()) {
                current->scheduled.store(false);
            }
            if (!loader || (gate && gate->closed())) {
                return;
            }
            if (auto self = weakSelf.lock()) {
                self->complete(serial, loader->takeObject());
            }
        };
        taskManager_->addCallbackTask(std::move(work), std::move(completion), kMainQueue);
    }

    // Installs the result of load number `serial` unless a newer one is in.
    void complete(uint64_t serial, std::shared_ptr<T> object) {
        if (serial < installedLoad_) {
            return;
        }
        installedLoad_ = serial;
        install(std::move(object));
        changed.emit(this->shared_from_this());
    }

    // Swaps the object in; the watches start with the first install, whether
    // its load produced an object or not, and a load that produced nothing
    // keeps them: a file that is missing, or vanished (an editor that saves by
    // moving the old file away and the new one into place), is loaded when it
    // appears, like any edit.
    void install(std::shared_ptr<T> object) {
        std::shared_ptr<T> old = std::exchange(resource_, std::move(object));
        if (!watchesStarted_) {
            watchesStarted_ = true;
            watchFiles();
        }
    }

    void watchFiles() {
        if (!loader_ || fileSystemMonitor_ == nullptr) {
            return;
        }
        for (size_t index = 0; index < L::kWatchCount; ++index) {
            const auto path = loader_->watchedPath(index);
            if (path.empty()) {
                continue;
            }
            // A directory that cannot be watched leaves this file unwatched;
            // the object stays installed.
            try {
                watches_[index] =
                    fileSystemMonitor_->watch(path, [this](std::span<const fsm::ChangeEvent>) { reload(); });
            } catch (const std::exception&) {
                watches_[index] = fsm::WatchHandle();
            }
        }
        watchLinkTargets();
    }

    // A watched file that is a symbolic link changes when what it points to is
    // written, which the link's own folder never sees: the file at the end of
    // the link is watched as well. Followed again at every reload, since the
    // link may have been pointed elsewhere.
    void watchLinkTargets() {
        if (!loader_ || fileSystemMonitor_ == nullptr) {
            return;
        }
        for (size_t index = 0; index < L::kWatchCount; ++index) {
            std::filesystem::path target = linkTarget(loader_->watchedPath(index));
            if (target == linkTargets_[index]) {
                continue;
            }
            linkTargets_[index] = target;
            linkWatches_[index] = fsm::WatchHandle();
            if (target.empty()) {
                continue;
            }
            try {
                linkWatches_[index] = fileSystemMonitor_->watch(
                    target, [this](std::span<const fsm::ChangeEvent>) { reload(); });
            } catch (const std::exception&) {
                linkWatches_[index] = fsm::WatchHandle();
            }
        }
    }

    // The file a chain of symbolic links ends at (it need not exist), or an
    // empty path when `path` is no link or the chain does not end.
    static std::filesystem::path linkTarget(const std::filesystem::path& path) {
        // The limit of links the system follows in one lookup (Linux's MAXSYMLINKS).
        constexpr int kMaxLinks = 40;
        std::filesystem::path current = path;
        for (int followed = 0; followed <= kMaxLinks; ++followed) {
            std::error_code error;
            const std::filesystem::file_type type = std::filesystem::symlink_status(current, error).type();
            if (type != std::filesystem::file_type::symlink) {
                // The end of the chain, which need not exist (a link that
                // dangles until the file it names is written).
                const bool ended = type == std::filesystem::file_type::not_found || !error;
                return followed == 0 || !ended ? std::filesystem::path() : current;
            }
            const std::filesystem::path next = std::filesystem::read_symlink(current, error);
            if (error) {
                return {};
            }
            current = (current.parent_path() / next).lexically_normal();
        }
        return {};
    }

    std::shared_ptr<T> resource_;
    std::shared_ptr<L> loader_;
    TaskManager* taskManager_ = nullptr;
    fsm::FileSystemMonitor* fileSystemMonitor_ = nullptr;
    std::array<fsm::WatchHandle, L::kWatchCount> watches_{};
    // What each watched file that is a link points to, and its watch.
    std::array<std::filesystem::path, L::kWatchCount> linkTargets_{};
    std::array<fsm::WatchHandle, L::kWatchCount> linkWatches_{};
    bool asynchronous_ = true;
    std::shared_ptr<LoadGate> gate_;
    bool watchesStarted_ = false;
    // Numbers of the last load started and of the one whose result is installed.
    uint64_t startedLoads_ = 0;
    uint64_t installedLoad_ = 0;
};
