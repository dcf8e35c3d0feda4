// `t.sample[s][p]`, Direct3D's accessor of sample s at location p of a
// Texture2DMS or Texture2DMSArray, is `t.Load(p, s)`; glslang 12 knows only
// the latter. `sample` is a keyword to glslang, so no member of a structure
// is named so and the accessor is all that `.sample[` can be.

#include "platform/d3d11/compiler/ConstructRewrites.h"

namespace d3d11gl {

using namespace rewriting;

namespace {

// `.sample[s][p]` at token `i` of `t`: the `]` that ends the sample index and
// the one that ends the location, both before `last`; false when none stands there.
bool accessorAt(const std::vector<Token>& t, size_t i, size_t last, size_t& sampleEnd, size_t& locationEnd)
{
    if (i + 3 > last || !isPunct(t, i, ".") || t[i + 1].kind != Token::Ident || t[i + 1].text != "sample"
        || !isPunct(t, i + 2, "["))
        return false;
    sampleEnd = matching(t, i + 2);
    if (sampleEnd == std::string::npos || sampleEnd >= last || sampleEnd == i + 3 || !isPunct(t, sampleEnd + 1, "["))
        return false;
    locationEnd = matching(t, sampleEnd + 1);
    return locationEnd != std::string::npos && locationEnd <= last && locationEnd != sampleEnd + 2;
}

// The text of tokens [from, to] of `text` with each accessor in it written as a Load.
std::string withLoads(const std::string& text, const std::vector<Token>& t, size_t from, size_t to)
{
    std::string out;
    size_t at = t[from].begin;
    for (size_t i = from; i <= to; ++i) {
        size_t sampleEnd = 0, locationEnd = 0;
        if (!accessorAt(t, i, to, sampleEnd, locationEnd))
            continue;
        out += text.substr(at, t[i].begin - at);
        // Either index may hold an accessor of its own.
        out += ".Load(" + withLoads(text, t, sampleEnd + 2, locationEnd - 1) + ", "
            + withLoads(text, t, i + 3, sampleEnd - 1) + ")";
        at = t[locationEnd].end;
        i = locationEnd;
    }
    return out + text.substr(at, t[to].end - at);
}

void multisampleLoads(const std::string& text, const std::vector<Token>& t, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        size_t sampleEnd = 0, locationEnd = 0;
        if (!accessorAt(t, i, t.size() - 1, sampleEnd, locationEnd))
            continue;
        size_t begin = t[i].begin, end = t[locationEnd].end;
        edits.push_back({begin, end - begin, keepingLines(text, begin, end, withLoads(text, t, i, locationEnd))});
        i = locationEnd;
    }
}

} // namespace

std::vector<Edit> multisampleAccessEdits(const std::string& text, const Tokens& tokens)
{
    std::vector<Edit> edits;
    multisampleLoads(text, tokens.code, edits);
    for (const auto& define : tokens.defines)
        multisampleLoads(text, define, edits);
    return edits;
}

} // namespace d3d11gl
