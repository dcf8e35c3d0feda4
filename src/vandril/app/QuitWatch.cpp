#include "vandril/app/QuitWatch.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How often the queue is looked at while the work runs. SDL turns SIGTERM
// into its quit event only when its queue is pumped on the main thread, and
// no descriptor tells that a signal came: the queue is looked at as often as
// a frame would (the work's end wakes the wait at once).
constexpr std::chrono::milliseconds kQuitLookPeriod(15);

} // namespace

bool quitEventQueued() {
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

void runQuitAware(const std::function<void(std::stop_token)>& work) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        work(std::stop_token());
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::jthread worker([&](std::stop_token stop) {
        work(std::move(stop));
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!done) {
        if (!worker.get_stop_token().stop_requested()) {
            lock.unlock();
            if (quitEventQueued()) {
                worker.request_stop();
            }
            lock.lock();
        }
        finished.wait_for(lock, kQuitLookPeriod, [&done] { return done; });
    }
}
