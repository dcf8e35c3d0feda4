#include "platform/d3d11/compiler/TypeNameCase.h"

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

// A predefined type name: how it is spelt in the language, and what it
// stands for without a template argument.
struct TypeName {
    const char* spelling;
    const char* bare;
};

// The texture objects' names, too, are not case-sensitive: programs of
// Direct3D 9's time write `texture2D` and `textureCUBE`.
const TypeName* predefinedType(const std::string& name)
{
    static const TypeName names[] = {{"matrix", "float4x4"}, {"vector", "float4"}, {"Texture1D", "Texture1D"},
        {"Texture1DArray", "Texture1DArray"}, {"Texture2D", "Texture2D"}, {"Texture2DArray", "Texture2DArray"},
        {"Texture2DMS", "Texture2DMS"}, {"Texture2DMSArray", "Texture2DMSArray"}, {"Texture3D", "Texture3D"},
        {"TextureCube", "TextureCube"}, {"TextureCubeArray", "TextureCubeArray"}};
    std::string l = lowerCase(name);
    for (const TypeName& n : names)
        if (l == lowerCase(n.spelling))
            return &n;
    return nullptr;
}

bool isOtherCase(const std::string& name)
{
    const TypeName* type = predefinedType(name);
    return type && name != type->spelling;
}

// Spellings the program declares itself: after `struct`, `typedef ... ;`,
// or as the name a declaration introduces (`float4x4 Matrix;`, `Matrix(...)`).
std::set<std::string> declaredSpellings(const std::vector<Token>& t)
{
    std::set<std::string> out;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].kind != Token::Ident || !isOtherCase(t[i].text))
            continue;
        const Token& before = t[i - 1];
        static const std::set<std::string> qualifiers = {"return", "const", "static", "uniform", "extern", "in",
            "out", "inout", "row_major", "column_major", "precise", "shared", "groupshared", "volatile", "case",
            "else"};
        bool afterType = before.kind == Token::Ident && !qualifiers.count(before.text);
        bool typedefName = i + 1 < t.size() && isPunct(t, i + 1, ";");
        if (afterType || typedefName)
            out.insert(t[i].text);
    }
    return out;
}

void respell(const std::vector<Token>& t, const std::set<std::string>& declared, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || !isOtherCase(t[i].text) || declared.count(t[i].text))
            continue;
        if (i > 0 && isPunct(t, i - 1, "."))
            continue;
        const TypeName* type = predefinedType(t[i].text);
        if (isPunct(t, i + 1, "<"))
            edits.push_back({t[i].begin, t[i].end - t[i].begin, type->spelling});
        else if (t[i + 1].kind == Token::Ident)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, type->bare});
    }
}

} // namespace

std::string withTypeNamesInLowerCase(const std::string& text)
{
    bool any = false;
    for (const char* name : {"atrix", "ATRIX", "ector", "ECTOR", "exture", "EXTURE"})
        any = any || text.find(name) != std::string::npos;
    if (!any)
        return text;
    Tokens tokens = lex(text);
    const std::set<std::string> declared = declaredSpellings(tokens.code);
    return appliedToCodeAndMacros(text, tokens, [&](const std::vector<Token>& t, std::vector<Edit>& edits) {
        respell(t, declared, edits);
    });
}

} // namespace d3d11gl
