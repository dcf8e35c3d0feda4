// Linked into the probe programs that draw through the real graphics plug-in.
// SDL's D-Bus connection (libdbus) and Mesa's llvmpipe (its rasteriser and
// LLVM) keep their own allocations to process exit; leaks of the code under
// test are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\n";
}
