#include "platform/d3d11/compiler/EntryOverloads.h"

#include <map>

namespace d3d11gl::rewriting {

namespace {

// The first token of the result type of the function `f`: its statement's
// first past its attributes (modifiers and the type, a template's arguments
// included).
size_t resultTypeStart(const std::vector<Token>& t, const FunctionSpan& f)
{
    size_t k = f.start;
    while (isPunct(t, k, "[")) {
        const size_t close = matching(t, k);
        if (close == std::string::npos || close + 1 >= f.open)
            break;
        k = close + 1;
    }
    return k;
}

// A function named `called` of the parameters of the definition `f` that
// calls the entry point with them and gives back what it returns.
std::string forwarder(const std::vector<Token>& t, const FunctionSpan& f, const std::string& called)
{
    const size_t name = f.open - 1, open = f.open, close = f.close;
    std::string result = joined(t, resultTypeStart(t, f), name);
    std::string call;
    for (const auto& [b, e] : arguments(t, open)) {
        size_t end = b;
        while (end < e && !isPunct(t, end, ":") && !isPunct(t, end, "=") && !isPunct(t, end, "["))
            ++end;
        if (end == b || t[end - 1].kind != Token::Ident)
            return std::string();
        call += (call.empty() ? "" : ", ") + t[end - 1].text;
    }
    bool returns = t[name - 1].text != "void";
    return " " + result + " " + called + joined(t, open, close + 1) + " { " + (returns ? "return " : "")
        + t[name].text + "(" + call + "); }";
}

} // namespace

std::string parameterTypes(const std::vector<Token>& t, size_t open, const ProgramShapes* shapes, bool& entryLike)
{
    std::string out;
    entryLike = true;
    auto args = arguments(t, open);
    for (const auto& [b, e] : args) {
        size_t end = b;
        while (end < e && !isPunct(t, end, ":") && !isPunct(t, end, "=") && !isPunct(t, end, "["))
            ++end;
        bool semantic = isPunct(t, end, ":");
        for (size_t k = end; k < e && !semantic; ++k)
            semantic = isPunct(t, k, ":");
        size_t typeEnd = end > b && t[end - 1].kind == Token::Ident ? end - 1 : end; // the name
        std::string types;
        bool special = false;
        for (size_t k = b; k < typeEnd; ++k) {
            if (t[k].text == "in")
                continue;
            types += (types.empty() ? "" : " ") + t[k].text;
            special = special || t[k].text == "uniform" || t[k].text.find("Stream") != std::string::npos
                || t[k].text.find("Patch") != std::string::npos || (shapes && shapes->structs.count(t[k].text));
        }
        entryLike = entryLike && (semantic || special);
        out += (out.empty() ? "" : ", ") + types;
    }
    return out;
}

std::vector<Edit> entryPointEdits(const FileContext& file, const EntryNames& names)
{
    const std::string& text = file.text;
    const std::vector<Token>& t = file.tokens;
    const ProgramShapes& shapes = file.shapes;
    std::vector<Edit> edits;
    const std::string& name = names.entry;
    // The declarations of functions of the name, as the table of names
    // finds them, by the token of their name.
    std::map<size_t, const FunctionSpan*> declared;
    for (const FunctionSpan& f : file.names.functionSpans())
        if (f.name == name)
            declared[f.open - 1] = &f;
    for (size_t i = 0; i < t.size(); ++i) {
        // Only a function of the name: a member or a variable that shares
        // it is no concern of this step.
        if (t[i].kind != Token::Ident || t[i].text != name || (i > 0 && isPunct(t, i - 1, "."))
            || !isPunct(t, i + 1, "("))
            continue;
        const auto span = declared.find(i);
        const bool declaration = span != declared.end();
        bool entryLike = false;
        std::string types = declaration ? parameterTypes(t, i + 1, &shapes, entryLike) : std::string();
        // A declaration that the preprocessed program does not show as
        // written here (a macro in its parameters, which may well hold
        // the semantics) keeps its name.
        bool unknown = true;
        auto program = shapes.functions.find(name);
        if (program != shapes.functions.end())
            for (const auto& d : program->second)
                unknown = unknown && d.parameterTypes != types;
        if (declaration && (names.entryParameterTypes.count(types) || unknown)) {
            const FunctionSpan& f = *span->second;
            if (f.body == std::string::npos && isPunct(t, f.end, ";")) {
                if (!names.calledStandIn.empty())
                    edits.push_back({t[i].begin, t[i].end - t[i].begin, names.calledStandIn});
                else
                    edits.push_back(blankEdit(text, t[i - 1].begin, t[f.end].end));
            } else if (f.body != std::string::npos && !names.calledStandIn.empty()) {
                size_t bodyEnd = matching(t, f.body);
                std::string call = forwarder(t, f, names.calledStandIn);
                if (bodyEnd != std::string::npos && !call.empty())
                    edits.push_back({t[bodyEnd].end, 0, call});
            }
            continue;
        }
        if (!names.overloadStandIn.empty())
            edits.push_back({t[i].begin, t[i].end - t[i].begin, names.overloadStandIn});
        else if (!declaration && !names.calledStandIn.empty())
            edits.push_back({t[i].begin, t[i].end - t[i].begin, names.calledStandIn});
    }
    return edits;
}

} // namespace d3d11gl::rewriting
