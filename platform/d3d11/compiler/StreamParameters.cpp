#include "platform/d3d11/compiler/StreamParameters.h"

namespace d3d11gl::rewriting {

namespace {

bool isStreamType(const Token& token)
{
    return token.kind == Token::Ident
        && (token.text == "PointStream" || token.text == "LineStream" || token.text == "TriangleStream");
}

// The OpenGL input primitive that groups vertices as a patch of `points`
// control points does, in the same order, or "" where none does.
std::string primitiveOfPatch(long points)
{
    switch (points) {
    case 1: return "point";
    case 2: return "line";
    case 3: return "triangle";
    case 4: return "lineadj";
    case 6: return "triangleadj";
    default: return {};
    }
}

bool isPrimitiveWord(const Token& token)
{
    return token.kind == Token::Ident
        && (token.text == "point" || token.text == "line" || token.text == "triangle" || token.text == "lineadj"
            || token.text == "triangleadj");
}

// An `InputPatch<T, N> name` parameter of a function's parameter list.
struct PatchParameter {
    size_t type = 0;  // "InputPatch"
    size_t close = 0; // its ">"
    size_t name = 0;
    long points = 0;
};

std::vector<PatchParameter> patchParameters(const std::vector<Token>& t, const FunctionSpan& f)
{
    std::vector<PatchParameter> out;
    for (size_t k = f.open + 1; k + 1 < f.close; ++k) {
        if (t[k].kind != Token::Ident || t[k].text != "InputPatch" || !isPunct(t, k + 1, "<"))
            continue;
        const size_t close = angleClosing(t, k + 1);
        if (close == std::string::npos || close + 1 >= f.close || t[close + 1].kind != Token::Ident
            || t[close - 1].kind != Token::Number || !isPunct(t, close - 2, ","))
            continue;
        out.push_back({k, close, close + 1, std::strtol(t[close - 1].text.c_str(), nullptr, 0)});
    }
    return out;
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

long geometryPatchInput(const std::vector<Token>& t, const NameTable& names, const std::string& entry)
{
    for (const FunctionSpan& f : names.functionSpans())
        if (f.name == entry && f.body != std::string::npos)
            for (const PatchParameter& p : patchParameters(t, f))
                return p.points;
    return 0;
}

std::vector<Edit> patchInputEdits(const FileContext& file, const std::string& entry)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (const FunctionSpan& f : file.names.functionSpans()) {
        if (f.name != entry || f.body == std::string::npos)
            continue;
        std::string locals;
        for (const PatchParameter& p : patchParameters(t, f)) {
            // A primitive type written before the patch goes: the patch's
            // size gives it (the refusals made sure they agree).
            for (size_t k = p.type; k > f.open + 1 && !isPunct(t, k - 1, ",") && !isPunct(t, k - 1, "("); --k)
                if (isPrimitiveWord(t[k - 1]))
                    edits.push_back(blankEdit(file.text, t[k - 1].begin, t[k - 1].end));
            const std::string element = file.text.substr(t[p.type + 2].begin, t[p.close - 2].begin - t[p.type + 2].begin);
            const std::string primitive = primitiveOfPatch(p.points);
            std::string lineBreaks;
            for (size_t c = t[p.type].begin; c < t[p.close].end; ++c)
                if (file.text[c] == '\n')
                    lineBreaks += '\n';
            edits.push_back({t[p.type].begin, t[p.close].end - t[p.type].begin,
                (primitive.empty() ? "point" : primitive) + " " + element + lineBreaks});
            const std::string& name = t[p.name].text;
            if (!primitive.empty()) {
                edits.push_back({t[p.name].end, 0, "[" + std::to_string(p.points) + "]"});
                continue;
            }
            // No primitive holds as many vertices: the stage cannot be drawn
            // (the runtime refuses it), and its body reads a local array of
            // the patch's size, each element the one point's.
            edits.push_back({t[p.name].end, 0, "_inputPatch[1]"});
            locals += " " + element + " " + name + "[" + std::to_string(p.points) + "];";
            for (long k = 0; k < p.points; ++k)
                locals += " " + name + "[" + std::to_string(k) + "] = " + name + "_inputPatch[0];";
        }
        if (!locals.empty())
            edits.push_back({t[f.body].end, 0, locals});
    }
    return edits;
}

} // namespace d3d11gl::rewriting
