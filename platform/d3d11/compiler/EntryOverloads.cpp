#include "platform/d3d11/compiler/EntryOverloads.h"

namespace d3d11gl::rewriting {

namespace {

// The first token of the result type of the function whose name is at
// `name`: modifiers and the type, a template's arguments included.
size_t resultTypeStart(const std::vector<Token>& t, size_t name)
{
    size_t k = name;
    while (k > 0) {
        const Token& before = t[k - 1];
        if (before.kind == Token::Ident) {
            --k;
        } else if (isPunct(t, k - 1, ">")) {
            size_t open = k - 1;
            while (open > 0 && !isPunct(t, open, "<"))
                --open;
            if (!isPunct(t, open, "<") || open == 0)
                break;
            k = open;
        } else {
            break;
        }
    }
    return k;
}

// A function named `called` of the parameters of the definition whose
// name is at `name` (parameter list opening at `open`, closing at `close`)
// that calls the entry point with them and gives back what it returns.
std::string forwarder(const std::vector<Token>& t, size_t name, size_t open, size_t close, const std::string& called)
{
    size_t start = resultTypeStart(t, name);
    std::string result = joined(t, start, name);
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
    for (size_t i = 0; i < t.size(); ++i) {
        // Only a function of the name: a member or a variable that shares
        // it is no concern of this step.
        if (t[i].kind != Token::Ident || t[i].text != name || (i > 0 && isPunct(t, i - 1, "."))
            || !isPunct(t, i + 1, "("))
            continue;
        bool declaration
            = file.names.atTopLevel(i) && i > 0 && (t[i - 1].kind == Token::Ident || isPunct(t, i - 1, ">"));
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
            size_t close = matching(t, i + 1);
            if (close == std::string::npos)
                continue;
            size_t end = close;
            if (isPunct(t, end + 1, ":") && end + 2 < t.size() && t[end + 2].kind == Token::Ident)
                end += 2;
            if (isPunct(t, end + 1, ";")) {
                if (!names.calledStandIn.empty())
                    edits.push_back({t[i].begin, t[i].end - t[i].begin, names.calledStandIn});
                else
                    edits.push_back(blankEdit(text, t[i - 1].begin, t[end + 1].end));
            } else if (isPunct(t, end + 1, "{") && !names.calledStandIn.empty()) {
                size_t bodyEnd = matching(t, end + 1);
                std::string call = forwarder(t, i, i + 1, close, names.calledStandIn);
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
