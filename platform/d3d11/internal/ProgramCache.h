#pragma once
// Linked OpenGL programs kept on disk between runs (the driver's program
// binaries), so that a start after the first makes the programs of its first
// frame without handing GLSL to the driver's compiler: on Mesa's llvmpipe the
// first GLSL compile of a process also builds the compiler's built-in
// functions, tens of milliseconds that a start whose programs all come from
// here never spends.
//
// An entry is found by a hash of its key (the driver's vendor, renderer,
// version and shading-language strings, and each stage's GLSL text) and
// holds the whole key, so that a binary is taken only for the same texts on
// the same driver; one the driver still refuses (another build of it), like
// a damaged, cut-short or foreign entry, is passed over, and the program
// linked from its text replaces it. Entries ("<hash>.program") sit beside the
// compiled shaders in the user's shader cache folder (ShaderCache.h); without
// one, or where the driver offers no binary format, every program is linked
// from its text. A folder that cannot be read or written costs only the time.
// Called on the thread whose OpenGL context is current.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace d3d11gl {

// One stage's GLSL text as the program is linked from it.
struct ProgramStageText {
    uint32_t stage = 0; // the layer's stage index
    std::string text;
};

// The cache key of a program of `stages` on the driver `driver` names.
std::string programCacheKey(const std::string& driver, std::span<const ProgramStageText> stages);

// The entry file of `key` in `folder`.
std::filesystem::path programCacheEntryPath(const std::filesystem::path& folder, const std::string& key);

// The current context's driver as the key names it, or nothing when the
// driver offers no program binary format.
std::optional<std::string> currentProgramDriver();

// A program made by the current context from the binary kept in `folder` for
// `stages`, linked; 0 when there is none that the driver takes.
uint32_t loadCachedProgram(const std::filesystem::path& folder, std::span<const ProgramStageText> stages);

// Keeps the binary of `program`, linked from `stages` after it was marked
// retrievable (markRetrievable), in `folder`; false when it could not.
bool storeCachedProgram(const std::filesystem::path& folder, uint32_t program, std::span<const ProgramStageText> stages);

// Asks the driver to keep `program`'s binary when it links.
void markRetrievable(uint32_t program);

// The folder programs are kept in: the user's shader cache folder, if any.
std::optional<std::filesystem::path> programCacheFolder();

} // namespace d3d11gl
