#include "platform/d3d11/compiler/StreamParameters.h"

#include "platform/d3d11/compiler/Declarators.h"

#include <cstdlib>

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

// The name of the parameter [b, e), before the sizes of an array.
size_t parameterName(const std::vector<Token>& t, size_t b, size_t e)
{
    size_t name = e - 1;
    while (name > b && isPunct(t, name, "]"))
        for (int depth = 0; name > b; --name) {
            depth += isPunct(t, name, "]") ? 1 : isPunct(t, name, "[") ? -1 : 0;
            if (depth == 0) {
                --name;
                break;
            }
        }
    return name;
}

// The size of the array whose name is at `name` ("v[1]": 1), 0 for none,
// -1 for another form.
long arraySize(const std::vector<Token>& t, size_t name)
{
    if (!isPunct(t, name + 1, "["))
        return 0;
    if (name + 3 < t.size() && t[name + 2].kind == Token::Number && isPunct(t, name + 3, "]")
        && !isPunct(t, name + 4, "["))
        return std::strtol(t[name + 2].text.c_str(), nullptr, 0);
    return -1;
}

std::optional<WrappedStream> wrapped(const std::string& written, long elements,
    const std::map<std::string, std::vector<Declarator>>& structures, const std::vector<Token>& t, int depth)
{
    if (elements != 0 && elements != 1)
        return std::nullopt;
    std::string type = written;
    if (type.rfind("struct ", 0) == 0)
        type = type.substr(7);
    WrappedStream w;
    if (elements == 1)
        w.steps.push_back("[0]");
    const std::string word = type.substr(0, type.find_first_of(" <"));
    if (word == "PointStream" || word == "LineStream" || word == "TriangleStream") {
        w.streamType = type;
        return w;
    }
    auto structure = structures.find(type);
    if (structure == structures.end() || structure->second.size() != 1 || depth > 8)
        return std::nullopt;
    const Declarator& member = structure->second.front();
    if (member.name == std::string::npos)
        return std::nullopt;
    std::optional<WrappedStream> inner = wrapped(member.type, arraySize(t, member.name), structures, t, depth + 1);
    if (!inner)
        return std::nullopt;
    w.steps.push_back("." + t[member.name].text);
    w.steps.insert(w.steps.end(), inner->steps.begin(), inner->steps.end());
    w.streamType = inner->streamType;
    w.throughStructure = true;
    return w;
}

// The end of the use of `w`'s stream through the parameter named at `k`:
// the last token of its whole path, or npos where the path is not whole.
size_t pathEnd(const std::vector<Token>& t, size_t k, const WrappedStream& w)
{
    for (const std::string& step : w.steps) {
        if (step == "[0]") {
            if (!isPunct(t, k + 1, "[") || k + 3 >= t.size() || t[k + 2].kind != Token::Number
                || std::strtol(t[k + 2].text.c_str(), nullptr, 0) != 0 || !isPunct(t, k + 3, "]"))
                return std::string::npos;
            k += 3;
        } else {
            if (!isPunct(t, k + 1, ".") || k + 2 >= t.size() || t[k + 2].text != step.substr(1))
                return std::string::npos;
            k += 2;
        }
    }
    return k;
}

// The entry point's parameters [b, e) whose type holds a stream inside
// arrays of one and structures of one member.
struct WrappedParameter {
    size_t first = 0, last = 0; // the parameter's tokens
    size_t type = 0;            // its type's first token
    size_t name = 0;
    WrappedStream stream;
};

std::vector<WrappedParameter> wrappedParameters(const std::vector<Token>& t, const FunctionSpan& f)
{
    const std::map<std::string, std::vector<Declarator>> structures = structureMembers(t);
    std::vector<WrappedParameter> out;
    for (const auto& [b, e] : arguments(t, f.open)) {
        if (e == b)
            continue;
        const size_t name = parameterName(t, b, e);
        size_t type = b;
        while (type < name && t[type].kind == Token::Ident && isDeclarationModifier(t[type].text))
            ++type;
        if (type >= name || t[name].kind != Token::Ident)
            continue;
        std::string written;
        for (size_t k = type; k < name; ++k)
            written += (written.empty() ? "" : " ") + t[k].text;
        std::optional<WrappedStream> w = wrapped(written, arraySize(t, name), structures, t, 0);
        if (w && !w->steps.empty())
            out.push_back({b, e - 1, type, name, *w});
    }
    return out;
}

} // namespace

std::optional<WrappedStream> streamInside(const std::string& type, long elements,
    const std::map<std::string, std::vector<Declarator>>& structures, const std::vector<Token>& t)
{
    return wrapped(type, elements, structures, t, 0);
}

std::pair<size_t, std::string> wrappedStreamRefused(const std::vector<Token>& t, const FunctionSpan& f, bool shaderModel5)
{
    for (const WrappedParameter& p : wrappedParameters(t, f)) {
        const std::string& name = t[p.name].text;
        if (p.stream.throughStructure && !shaderModel5)
            return {p.name, "'" + name + "': a stream inside a structure needs shader model 5 (gs_5_0)"};
        for (size_t k = f.body; k < f.end; ++k)
            if (t[k].kind == Token::Ident && t[k].text == name && !isPunct(t, k - 1, ".")
                && pathEnd(t, k, p.stream) == std::string::npos) {
                std::string path = name;
                for (const std::string& step : p.stream.steps)
                    path += step;
                return {k, "'" + name + "': the stream it holds is used only through its whole path, " + path};
            }
    }
    return {std::string::npos, {}};
}

std::vector<Edit> wrappedStreamEdits(const FileContext& file, const std::string& entry)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (const FunctionSpan& f : file.names.functionSpans()) {
        if (f.name != entry || f.body == std::string::npos)
            continue;
        for (const WrappedParameter& p : wrappedParameters(t, f)) {
            std::vector<Edit> uses;
            for (size_t k = f.body; k < f.end; ++k) {
                if (t[k].kind != Token::Ident || t[k].text != t[p.name].text || isPunct(t, k - 1, "."))
                    continue;
                const size_t end = pathEnd(t, k, p.stream);
                if (end == std::string::npos)
                    return {}; // refused (wrappedStreamRefused)
                uses.push_back({t[k].end, t[end].end - t[k].end, ""});
            }
            if (uses.empty())
                continue; // blanked as an unused stream
            edits.insert(edits.end(), uses.begin(), uses.end());
            // The type becomes the stream's, and the array of one goes.
            edits.push_back({t[p.type].begin, t[p.name - 1].end - t[p.type].begin, p.stream.streamType});
            if (isPunct(t, p.name + 1, "["))
                edits.push_back(blankEdit(file.text, t[p.name + 1].begin, t[p.name + 3].end));
        }
    }
    return edits;
}

std::vector<Edit> unusedStreamEdits(const FileContext& file, const std::string& entry)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (const FunctionSpan& f : file.names.functionSpans()) {
        if (f.name != entry || f.body == std::string::npos)
            continue;
        std::vector<StreamParameter> streams;
        std::set<size_t> wrapping; // parameters that hold a stream inside a structure
        for (const WrappedParameter& p : wrappedParameters(t, f))
            wrapping.insert(p.first);
        for (const auto& [b, e] : arguments(t, f.open)) {
            bool stream = wrapping.count(b) != 0;
            for (size_t k = b; k < e; ++k)
                stream = stream || isStreamType(t[k]);
            if (e == b)
                continue;
            const size_t name = parameterName(t, b, e);
            if (!stream || t[name].kind != Token::Ident)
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
