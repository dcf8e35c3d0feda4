#include "platform/d3d11/compiler/TypeNameCase.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>

namespace d3d11gl {

using namespace rewriting;

namespace {

bool isOtherCase(const std::string& name)
{
    std::string l = lowerCase(name);
    return (l == "matrix" || l == "vector") && name != l;
}

// `matrix` or `vector` of another case at `i`, unless the program declares
// that spelling itself where it stands (a variable, a function, a structure
// or typedef), respelt: in lower case before `<`, else as float4x4 or float4.
void respell(const std::vector<Token>& t, const NameTable* names, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || !isOtherCase(t[i].text))
            continue;
        if (i > 0 && isPunct(t, i - 1, "."))
            continue;
        if (names
            && (names->variable(t[i].text, i) || names->function(t[i].text) || names->declaresType(t[i].text)))
            continue;
        std::string l = lowerCase(t[i].text);
        if (isPunct(t, i + 1, "<"))
            edits.push_back({t[i].begin, t[i].end - t[i].begin, l});
        else if (t[i + 1].kind == Token::Ident)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, l == "matrix" ? "float4x4" : "float4"});
    }
}

} // namespace

std::string withTypeNamesInLowerCase(const std::string& text)
{
    bool any = false;
    for (const char* name : {"atrix", "ATRIX", "ector", "ECTOR"})
        any = any || text.find(name) != std::string::npos;
    if (!any)
        return text;
    Tokens tokens = lex(text);
    const NameTable names(tokens.code);
    std::vector<Edit> edits;
    respell(tokens.code, &names, edits);
    for (const auto& define : tokens.defines)
        respell(define, nullptr, edits);
    return applied(text, std::move(edits));
}

} // namespace d3d11gl
