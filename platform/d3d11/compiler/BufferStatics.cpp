#include "platform/d3d11/compiler/BufferStatics.h"

namespace d3d11gl::rewriting {

std::vector<Edit> bufferStaticEdits(const std::string& text, const std::vector<Token>& t)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        size_t open = bufferBlockOpening(t, i);
        if (open == std::string::npos)
            continue;
        size_t close = matching(t, open);
        if (close == std::string::npos)
            return edits;
        std::string moved;
        for (size_t s = open + 1; s < close;) {
            size_t e = s;
            bool isStatic = false;
            for (size_t m = s; m < close && t[m].kind == Token::Ident; ++m)
                isStatic = isStatic || t[m].text == "static";
            while (e < close && !isPunct(t, e, ";")) {
                size_t skip = t[e].kind == Token::Punct ? matching(t, e) : std::string::npos;
                e = skip != std::string::npos && skip < close ? skip + 1 : e + 1;
            }
            if (isStatic && e < close) {
                moved += ' ' + joined(t, s, e + 1);
                edits.push_back(blankEdit(text, t[s].begin, t[e].end));
            }
            s = e + 1;
        }
        if (!moved.empty()) {
            size_t after = isPunct(t, close + 1, ";") ? close + 1 : close;
            edits.push_back({t[after].end, 0, moved});
        }
        i = close;
    }
    return edits;
}

} // namespace d3d11gl::rewriting
