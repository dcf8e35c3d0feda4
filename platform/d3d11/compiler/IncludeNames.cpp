#include "platform/d3d11/compiler/IncludeNames.h"

#include <algorithm>
#include <string>

namespace d3d11gl {

namespace fs = std::filesystem;

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::optional<fs::path> inAnyCase(const fs::path& path)
{
    const fs::path normal = path.lexically_normal();
    fs::path at = normal.root_path();
    std::error_code ec;
    for (const fs::path& part : normal.relative_path()) {
        fs::path next = at / part;
        if (part == "." || part == ".." || fs::exists(next, ec)) {
            at = std::move(next);
            continue;
        }
        const std::string wanted = part.string();
        std::optional<fs::path> match;
        int matches = 0;
        fs::directory_iterator it(at.empty() ? fs::path(".") : at, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (sameIgnoringCase(it->path().filename().string(), wanted)) {
                match = it->path().filename();
                ++matches;
            }
        }
        if (ec || matches != 1)
            return std::nullopt;
        at /= *match;
    }
    if (!fs::is_regular_file(at, ec))
        return std::nullopt;
    return at;
}

} // namespace d3d11gl
