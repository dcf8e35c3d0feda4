// Linked into the test programs that draw through Mesa's llvmpipe. At exit,
// the driver can still hold shader variants and fences that its rasteriser
// and compile threads finish with late (seen under load: JIT code, fences,
// all allocated inside swrast_dri.so or LLVM). That is the driver's own
// bookkeeping; this layer's objects are allocated by its own code, so their
// leaks are still reported. Programs that start SDL's video with a display
// present also keep SDL's D-Bus connection (libdbus) to exit, by SDL's design.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libLLVM\nleak:libdbus-1.so\n";
}
