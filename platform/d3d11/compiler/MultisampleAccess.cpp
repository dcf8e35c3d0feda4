// `t.sample[s][p]`, Direct3D's accessor of sample s at location p of a
// Texture2DMS or Texture2DMSArray, is `t.Load(p, s)`; glslang 12 knows only
// the latter. `sample` is a keyword to glslang, so no member of a structure
// is named so and the accessor is all that `.sample[` can be.

#include "platform/d3d11/compiler/ConstructRewrites.h"

namespace d3d11gl {

using namespace rewriting;

namespace {

void multisampleLoads(const std::string& text, const std::vector<Token>& t, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        if (!isPunct(t, i, ".") || t[i + 1].kind != Token::Ident || t[i + 1].text != "sample" || !isPunct(t, i + 2, "["))
            continue;
        size_t sampleEnd = matching(t, i + 2);
        if (sampleEnd == std::string::npos || sampleEnd == i + 3 || !isPunct(t, sampleEnd + 1, "["))
            continue;
        size_t locationEnd = matching(t, sampleEnd + 1);
        if (locationEnd == std::string::npos || locationEnd == sampleEnd + 2)
            continue;
        // Either index may hold an accessor of its own.
        auto inner = [&](size_t from, size_t to) {
            return withMultisampleLoads(text.substr(t[from].begin, t[to].end - t[from].begin));
        };
        std::string replacement
            = ".Load(" + inner(sampleEnd + 2, locationEnd - 1) + ", " + inner(i + 3, sampleEnd - 1) + ")";
        size_t begin = t[i].begin, end = t[locationEnd].end;
        edits.push_back({begin, end - begin, keepingLines(text, begin, end, replacement)});
        i = locationEnd;
    }
}

} // namespace

std::string withMultisampleLoads(const std::string& text)
{
    if (text.find("sample") == std::string::npos)
        return text;
    Tokens tokens = lex(text);
    return appliedToCodeAndMacros(text, tokens, [&](const std::vector<Token>& t, std::vector<Edit>& edits) {
        multisampleLoads(text, t, edits);
    });
}

} // namespace d3d11gl
