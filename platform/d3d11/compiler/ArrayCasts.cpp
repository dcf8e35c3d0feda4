#include "platform/d3d11/compiler/ArrayCasts.h"

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

bool isElementType(const std::string& name)
{
    static const std::set<std::string> names = {"float", "int", "uint", "bool", "half", "double", "min16float",
        "min10float", "min16int", "min12int", "min16uint"};
    return names.count(name) != 0;
}

// The cast `( T [ N ] )` at `open`: T and N, or false.
bool castAt(const std::vector<Token>& t, size_t open, std::string& type, int& size)
{
    if (open + 5 >= t.size() || !isPunct(t, open, "(") || t[open + 1].kind != Token::Ident
        || !isPunct(t, open + 2, "[") || t[open + 3].kind != Token::Number || !isPunct(t, open + 4, "]")
        || !isPunct(t, open + 5, ")"))
        return false;
    std::string name = t[open + 1].text;
    if (name.size() > 1 && name.back() == '1' && isElementType(name.substr(0, name.size() - 1)))
        name.pop_back();
    const std::string& n = t[open + 3].text;
    if (!isElementType(name) || n.size() != 1 || n[0] < '2' || n[0] > '4')
        return false;
    type = name;
    size = n[0] - '0';
    return true;
}

std::string functionName(const std::string& type, int size)
{
    return "d3d11gl_as_" + type + "_" + std::to_string(size);
}

} // namespace

std::vector<Edit> arrayCastEdits(const std::vector<Token>& t)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        std::string type;
        int size = 0;
        if (!castAt(t, i, type, size))
            continue;
        size_t end = postfixEnd(t, i + 6);
        if (end == std::string::npos)
            continue;
        edits.push_back({t[i].begin, t[i + 5].end - t[i].begin, functionName(type, size) + "("});
        edits.push_back({t[end].end, 0, ")"});
        i += 5; // casts within the operand are rewritten too
    }
    return edits;
}

std::string arrayCastFunctions(const std::string& preprocessed)
{
    if (preprocessed.find('[') == std::string::npos)
        return {};
    return arrayCastFunctions(lex(preprocessed).code);
}

std::string arrayCastFunctions(const std::vector<Token>& t)
{
    std::set<std::pair<std::string, int>> casts;
    for (size_t i = 0; i < t.size(); ++i) {
        std::string type;
        int size = 0;
        if (castAt(t, i, type, size))
            casts.insert({type, size});
    }
    static const char components[] = "xyzw";
    std::string out;
    for (const auto& [type, size] : casts) {
        std::string array = functionName(type, size) + "_array";
        out += "typedef " + type + " " + array + "[" + std::to_string(size) + "];\n";
        out += array + " " + functionName(type, size) + "(" + type + std::to_string(size) + " v) { " + array
            + " a = { ";
        for (int k = 0; k < size; ++k)
            out += std::string(k ? ", " : "") + "v." + components[k];
        out += " }; return a; }\n";
    }
    return out;
}

} // namespace d3d11gl
