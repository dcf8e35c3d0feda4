#pragma once
// TEST FIXTURE: loads the EGL and GLX driver libraries once and never unloads
// them. SDL loads them for every OpenGL-capable window and unloads them at
// SDL_Quit; Mesa's EGL keeps a few one-time allocations (about 1.6 KB per
// load) in its globals, which become unreachable when the library goes and
// then show up as leaks of an unknown module. Kept loaded, they stay
// reachable; leaks of the code under test are still reported.

#include <dlfcn.h>

#include <initializer_list>

inline void keepDriversLoaded() {
    static const bool loaded = [] {
        for (const char* name : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1"}) {
            dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        }
        return true;
    }();
    (void)loaded;
}
