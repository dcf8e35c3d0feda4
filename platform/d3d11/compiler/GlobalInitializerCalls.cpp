// glslang 12 records each call in its call graph as made by the function it
// parsed last, also a call in the initializer of a global: after
// `float Twice(float x) {...}`, `static const float K = Twice(0.25);` counts
// as Twice calling itself, and linking refuses the recursion. An empty
// function defined just before such a declaration is then the caller; it is
// never called, and nothing of it reaches the code.

#include "platform/d3d11/compiler/ConstructRewrites.h"


namespace d3d11gl {

using namespace rewriting;

namespace {

// A constructor of a scalar, vector or matrix type calls no function.
bool isNumericTypeName(const std::string& name)
{
    static const char* const bases[] = {"bool", "int", "uint", "dword", "half", "float", "double", "min16float",
        "min10float", "min16int", "min12int", "min16uint"};
    auto dimension = [](char c) { return c >= '1' && c <= '4'; };
    for (const char* base : bases) {
        std::string b = base;
        if (name.compare(0, b.size(), b) != 0)
            continue;
        std::string rest = name.substr(b.size());
        if (rest.empty() || (rest.size() == 1 && dimension(rest[0]))
            || (rest.size() == 3 && dimension(rest[0]) && rest[1] == 'x' && dimension(rest[2])))
            return true;
    }
    return false;
}

} // namespace

std::string withCallersOfGlobalInitializers(const std::string& text)
{
    if (text.find('=') == std::string::npos)
        return text;
    return applied(text, globalInitializerCallerEdits(lex(text).code));
}

std::vector<Edit> globalInitializerCallerEdits(const std::vector<Token>& t)
{
    std::vector<Edit> edits;
    int depth = 0;
    size_t start = 0;                            // the statement's first token
    size_t assign = std::string::npos;           // its "=" at the top level
    std::string declared;                        // the name before it
    int words = 0;                               // names before it: a type and more
    bool isStatic = false;                       // only a static global is initialised by code
    bool declaration = true;                     // nothing but names, dimensions, a template before it
    bool calls = false;
    for (size_t i = 0; i < t.size(); ++i) {
        trackNestingDepth(t, i, depth);
        if (depth < 0)
            return {}; // unbalanced: leave it to the compile
        // A "}" back at the top level ends a definition, or an initializer list.
        if (depth == 0 && (isPunct(t, i, ";") || (isPunct(t, i, "}") && assign == std::string::npos))) {
            if (assign != std::string::npos && calls && words >= 2 && isStatic && declaration)
                edits.push_back({t[start].begin, 0, "void " + std::string(globalInitializerCallerPrefix) + declared + "() {} "});
            start = i + 1;
            assign = std::string::npos;
            declared.clear();
            words = 0;
            isStatic = false;
            declaration = true;
            calls = false;
            continue;
        }
        if (assign == std::string::npos) {
            if (depth == 0 && isPunct(t, i, "="))
                assign = i;
            else if (depth == 0 && t[i].kind == Token::Ident && !(i > start && isPunct(t, i - 1, ":"))) {
                declared = t[i].text;
                isStatic = isStatic || t[i].text == "static";
                ++words;
            } else if (depth == 0 && t[i].kind == Token::Punct && !isPunct(t, i, "]") && !isPunct(t, i, "<")
                && !isPunct(t, i, ">") && !isPunct(t, i, ",") && !isPunct(t, i, ":")) {
                declaration = false;
            }
            continue;
        }
        if (t[i].kind == Token::Ident && isPunct(t, i + 1, "(") && !isNumericTypeName(t[i].text))
            calls = true;
    }
    return edits;
}

} // namespace d3d11gl
