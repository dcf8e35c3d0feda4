#pragma once
// Test and deployment hook of the compiler helper pool.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace d3d11gl {

// Drops idle helpers and starts later ones from `path` (empty: the default
// search, which is $SUITE_HLSL_COMPILER, then d3d11-hlsl-compiler beside the
// program, then the build tree's helper).
void setCompilerHelperPath(std::string path);

// Drops idle helpers and gives later ones these limits: the time a compile
// may take before its helper is ended, and the helper's address space in
// bytes. resetCompilerLimits restores the defaults (60 s, 4 GiB).
void setCompilerLimits(std::chrono::milliseconds time, uint64_t addressSpace);
void resetCompilerLimits();

// Starts helpers until `count` wait idle, so that the first compiles do not
// wait for a helper to start; returns without waiting for them.
void prewarmCompilerHelpers(size_t count);

// Where compiled shaders are looked for and kept (ShaderCache.h): `shipped`
// is read first and never written, `user` is read and written; nothing for
// none. resetShaderCacheFolders goes back to the defaults (the folder beside
// the program, and the user's cache folder).
void setShaderCacheFolders(std::optional<std::filesystem::path> user, std::optional<std::filesystem::path> shipped);
void resetShaderCacheFolders();

} // namespace d3d11gl
