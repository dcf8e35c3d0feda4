#include "platform/d3d11/compiler/StreamParameters.h"

namespace d3d11gl::rewriting {

namespace {

bool isStreamType(const Token& token)
{
    return token.kind == Token::Ident
        && (token.text == "PointStream" || token.text == "LineStream" || token.text == "TriangleStream");
}

struct StreamParameter {
    size_t first = 0; // the parameter's first token
    size_t last = 0;  // its last token
    bool used = false;
};

} // namespace

std::vector<Edit> unusedStreamEdits(const FileContext& file, const std::string& entry)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (const FunctionSpan& f : file.names.functionSpans()) {
        if (f.name != entry || f.body == std::string::npos)
            continue;
        std::vector<StreamParameter> streams;
        for (const auto& [b, e] : arguments(t, f.open)) {
            bool stream = false;
            for (size_t k = b; k < e; ++k)
                stream = stream || isStreamType(t[k]);
            // The name, before the sizes of an array of streams.
            size_t name = e - 1;
            while (name > b && isPunct(t, name, "]"))
                for (int depth = 0; name > b; --name) {
                    depth += isPunct(t, name, "]") ? 1 : isPunct(t, name, "[") ? -1 : 0;
                    if (depth == 0) {
                        --name;
                        break;
                    }
                }
            if (!stream || e == b || t[name].kind != Token::Ident)
                continue;
            StreamParameter p{b, e - 1, false};
            for (size_t k = f.body; k < f.end && !p.used; ++k)
                p.used = t[k].kind == Token::Ident && t[k].text == t[name].text && !isPunct(t, k - 1, ".");
            streams.push_back(p);
        }
        for (size_t n = 0; n < streams.size(); ++n) {
            if (streams[n].used)
                continue;
            // The parameter and the comma before it (after it, for the first).
            size_t first = streams[n].first, last = streams[n].last;
            if (isPunct(t, first - 1, ","))
                --first;
            else if (isPunct(t, last + 1, ","))
                ++last;
            for (size_t k = first; k <= last; ++k)
                edits.push_back({t[k].begin, t[k].end - t[k].begin, std::string(t[k].end - t[k].begin, ' ')});
        }
    }
    return edits;
}

} // namespace d3d11gl::rewriting
