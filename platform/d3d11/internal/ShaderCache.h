#pragma once
// Compiled shaders kept on disk between runs, so that a shader compiled once
// is not handed to a compiler helper again. An entry is found by a hash of
// its key (everything the result depends on: the request's source, name,
// macros, entry point, target, flags and include mode, the compiler helper's
// identity, and the current directory when the source may include files)
// and holds the whole key, the response and the included files' contents
// (IncludeProbe), so that it is used only when all of them still match.
//
// Two folders are consulted: the programs' own shaders, compiled when the
// programs are built into a folder beside them (read, never written), then
// the user's cache, which compiles fill. Entries are written to a temporary
// file beside them and renamed into place, so two programs writing the same
// entry leave a whole one; an entry that is damaged, cut short, of another
// format or of another key is passed over and replaced. A folder that cannot
// be read or written costs only the speed-up. Safe to use from any thread.

#include "platform/d3d11/internal/CompileProtocol.h"

#include <filesystem>
#include <optional>
#include <string>

namespace d3d11gl {

// The key of `request` compiled by the helper `helperIdentity` names; nothing
// when its result cannot be cached (the caller's include handler gives files
// whose contents the layer cannot check later).
std::optional<std::string> shaderCacheKey(const CompileRequest& request, const std::string& helperIdentity);

// Whether `source` may hold an #include directive: it holds the word after
// its continued lines are joined.
bool mayIncludeFiles(std::string_view source);

// The identity of the helper program at `path` (its size and modification
// time); empty when it cannot be examined.
std::string helperIdentity(const std::string& path);

// The response cached in `folder` for `key`, if a whole, current entry is
// there: its included files must still read as they did.
std::optional<CompileResponse> findCachedShader(const std::filesystem::path& folder, const std::string& key);

// Writes `response` for `key` into `folder` (made if missing); false when it
// could not (the entry is then left as it was).
bool storeCachedShader(const std::filesystem::path& folder, const std::string& key, const CompileResponse& response);

// The entry file of `key` in `folder`.
std::filesystem::path shaderCacheEntryPath(const std::filesystem::path& folder, const std::string& key);

// The user's cache folder: $SUITE_SHADER_CACHE when set ("off": none), else
// $XDG_CACHE_HOME/d3d11gl-shaders, else ~/.cache/d3d11gl-shaders.
std::optional<std::filesystem::path> defaultShaderCacheFolder();

// The programs' own compiled shaders: compiled-shaders beside the program.
std::optional<std::filesystem::path> defaultShippedShaderFolder();

} // namespace d3d11gl
