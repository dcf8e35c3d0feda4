#pragma once
// Keeps the user's request to end the program heard while the main thread
// waits on something that blocks it, such as a native file dialog or a
// question that another program asks: a quit ends that wait (the work is
// asked to stop, and counts as cancelled) and is then answered by the main
// loop as any other quit.
//
// Main thread only.

#include <functional>
#include <stop_token>

// Runs blocking work that can be stopped through its token; runQuitAware,
// or a test's stand-in.
using QuitAwareRunner = std::function<void(const std::function<void(std::stop_token)>& work)>;

// Runs `work` on a thread of its own while the calling (main) thread watches
// SDL's event queue for a quit request (SIGTERM or SIGINT, the window's close
// button, a quit event some code posted). When one is queued, or was queued
// already, the work's token is stopped; the quit event stays queued, so that
// the main loop answers it once the work has returned (its question about
// unsaved changes, then the end). Returns once `work` has returned. Without
// SDL's video subsystem (no window) `work` runs on the calling thread with a
// token that is never stopped.
void runQuitAware(const std::function<void(std::stop_token)>& work);

// Whether a quit event waits in SDL's queue, after moving what the system has
// for SDL (window events, a signal SDL turned into a quit) into it.
bool quitEventQueued();
