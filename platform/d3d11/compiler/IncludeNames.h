#pragma once
// Include names as a Windows build finds them. Internal to the compiler helper.

#include <filesystem>
#include <optional>
#include <string>

namespace d3d11gl {

// The file that `path` names when each of its folders and its file name may
// be spelt in another case (Windows compares names without regard to case,
// and projects made there rely on it): each part that does not exist as
// written is the one entry of its folder whose name matches it ignoring
// case. Nothing when no part or more than one matches, or when the result
// is no regular file.
std::optional<std::filesystem::path> inAnyCase(const std::filesystem::path& path);

// Whether `text` (one file as it stands) holds a `#pragma once` directive
// outside comments: such a file is read once however often it is included.
bool holdsPragmaOnce(const std::string& text);

} // namespace d3d11gl
