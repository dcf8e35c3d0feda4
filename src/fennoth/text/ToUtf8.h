#pragma once
// Wide text (UTF-32 code points in wchar_t) as UTF-8. A value that is no
// Unicode scalar value (a surrogate, or above U+10FFFF) becomes U+FFFD.
// Any thread.

#include <string>
#include <string_view>

std::string toUtf8(std::wstring_view text);
