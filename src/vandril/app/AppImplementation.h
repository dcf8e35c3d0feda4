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

    // Set by main before init.
    Application* application = nullptr;
};
