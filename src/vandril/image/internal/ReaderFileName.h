#pragma once
// The name a reader's messages give its file: the last component of the
// path, as UTF-8, so that a refusal says which file it is about.

#include "vandril/core/Text.h"

#include <string>

namespace image_internal {

inline std::string readerFileName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    return wideToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

} // namespace image_internal
