#pragma once
// The program's own part of the application: the shell calls these slots at
// fixed points of its life (see each slot). Owned by the Application, which
// deletes it first when it is destroyed.

class Application;

class AppImplementation {
public:
    virtual ~AppImplementation() = default;

    // Once per frame, after the framework's per-frame work.
    virtual void update() = 0;
    // First step of a graphics-API switch, before any graphics object is released.
    virtual void shutdown() = 0;
    // Last step of a switch that left working graphics (the requested API or,
    // after a failure, the previous one).
    virtual void reinit() = 0;
    // On each quit event unless Application::forceQuit is set; true lets the
    // loop end after the current frame.
    virtual bool canQuit() = 0;
    // Once, by main, after the implementation is attached and before run.
    virtual void init() = 0;
    // True while nothing on screen changes but a progress indicator (a file
    // loading behind its dialog) and the program has nothing to do on the
    // main thread: the loop then draws fewer frames, asking again once a
    // normal frame period whether it should draw sooner.
    virtual bool onlyWaiting() { return false; }

    // Set by main before init.
    Application* application = nullptr;
};
