#pragma once
// TEST FIXTURE: loads the EGL and GLX driver libraries once and never unloads
// them. SDL loads them for every OpenGL-capable window and unloads them at
// SDL_Quit; Mesa's EGL keeps a few one-time allocations (about 1.6 KB per
// load) in its globals, which become unreachable when the library goes and
// then show up as leaks of an unknown module. Kept loaded, they stay
// reachable; leaks of the code under test are still reported. Mesa's software
// rasteriser (dri/swrast_dri.so beside libEGL_mesa) is kept loaded too: what it
// still holds at exit after a drawn frame is only recognised by its
// suppression while the library is mapped.

#include <dlfcn.h>

#include <initializer_list>
#include <link.h>
#include <string>

inline void keepDriversLoaded() {
    static const bool loaded = [] {
        for (const char* name : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1"}) {
            dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        }
        if (void* egl = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NOLOAD)) {
            char folder[4096] = {};
            if (dlinfo(egl, RTLD_DI_ORIGIN, folder) == 0) {
                dlopen((std::string(folder) + "/dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
            }
            dlclose(egl);
        }
        return true;
    }();
    (void)loaded;
}
