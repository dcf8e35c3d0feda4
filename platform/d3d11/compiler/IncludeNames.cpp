#include "platform/d3d11/compiler/IncludeNames.h"

#include <algorithm>
#include <string>
#include <vector>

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

bool holdsPragmaOnce(const std::string& text)
{
    // Lines are read with comments made spaces; a directive is `#` first on
    // its line, then the words `pragma` and `once` and nothing else.
    bool inBlock = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        for (size_t i = at; i < end; ++i) {
            if (inBlock) {
                if (text.compare(i, 2, "*/") == 0) {
                    inBlock = false;
                    ++i;
                }
                line += ' ';
            } else if (text.compare(i, 2, "/*") == 0) {
                inBlock = true;
                ++i;
                line += ' ';
            } else if (text.compare(i, 2, "//") == 0) {
                break;
            } else {
                line += text[i];
            }
        }
        at = end + 1;
        std::vector<std::string> words;
        std::string word;
        for (char c : line + ' ') {
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
            if (c == '#' && words.empty() && word.empty()) {
                words.push_back("#");
            } else if (space) {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (words.size() == 3 && words[0] == "#" && words[1] == "pragma" && words[2] == "once")
            return true;
    }
    return false;
}

} // namespace d3d11gl
