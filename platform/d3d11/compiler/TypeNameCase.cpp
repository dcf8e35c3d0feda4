#include "platform/d3d11/compiler/TypeNameCase.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/StandInNames.h"

#include <algorithm>
#include <cctype>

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
// Direct3D 9's time write `texture2D` and `textureCUBE`; so is `string`
// (`String s = "text";`).
const TypeName* predefinedType(const std::string& name)
{
    static const TypeName names[] = {{"matrix", "float4x4"}, {"vector", "float4"}, {"Texture1D", "Texture1D"},
        {"Texture1DArray", "Texture1DArray"}, {"Texture2D", "Texture2D"}, {"Texture2DArray", "Texture2DArray"},
        {"Texture2DMS", "Texture2DMS"}, {"Texture2DMSArray", "Texture2DMSArray"}, {"Texture3D", "Texture3D"},
        {"TextureCube", "TextureCube"}, {"TextureCubeArray", "TextureCubeArray"}, {"string", "string"}};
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

} // namespace

// `matrix`, `vector` or a texture type of another case at `i`, unless the
// program declares that spelling itself where it stands (a variable, a
// function, a structure or typedef), respelt: as the language spells it
// before `<`, else as what it stands for bare (float4x4, float4, Texture2D).
void typeNameCaseEdits(const std::vector<Token>& t, const NameTable& names, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind == Token::Ident && t[i].text == "DWORD" && t[i + 1].kind == Token::Ident
            && !(i > 0 && isPunct(t, i - 1, ".")) && !names.variable(t[i].text, i) && !names.function(t[i].text)
            && !names.declaresType(t[i].text)) {
            edits.push_back({t[i].begin, t[i].end - t[i].begin, "dword"});
            continue;
        }
        if (t[i].kind != Token::Ident || !isOtherCase(t[i].text))
            continue;
        if (i > 0 && isPunct(t, i - 1, "."))
            continue;
        if (names.variable(t[i].text, i) || names.function(t[i].text) || names.declaresType(t[i].text))
            continue;
        const TypeName* type = predefinedType(t[i].text);
        // `Matrix` and `Vector` are names of float4x4 and float4, not of the
        // templates: `Matrix<float, 2, 2>` is refused as `float4x4<` would be.
        const bool numbers = std::string(type->spelling) == "matrix" || std::string(type->spelling) == "vector";
        if (isPunct(t, i + 1, "<"))
            edits.push_back({t[i].begin, t[i].end - t[i].begin, numbers ? type->bare : type->spelling});
        else if (t[i + 1].kind == Token::Ident)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, type->bare});
    }
}

namespace {

// A global declaration of the effect type `texture`: its tokens [begin,
// end] (the `;`), and the first token elsewhere that names one of its
// variables (npos when the program never names them).
struct EffectTextureDeclaration {
    size_t begin = 0;
    size_t end = 0;
    size_t firstUse = std::string::npos;
    size_t undeclaredValue = std::string::npos; // `= name` of a name declared nowhere
};

// The effect types a shader profile's program takes and leaves out:
// `texture` in any case, and the views of an effect's state.
bool isEffectObjectType(const std::string& word)
{
    return lowerCase(word) == "texture" || word == "DepthStencilView" || word == "RenderTargetView";
}

std::vector<EffectTextureDeclaration> effectTextureDeclarations(const std::vector<Token>& t, const NameTable& names)
{
    std::vector<EffectTextureDeclaration> found;
    int depth = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const bool global = depth == 0;
        trackBraceDepth(t, i, depth);
        if (!global || t[i].kind != Token::Ident || !isEffectObjectType(t[i].text))
            continue;
        if (i > 0 && !(isPunct(t, i - 1, ";") || isPunct(t, i - 1, "}")))
            continue;
        if (names.declaresType(t[i].text) || names.variable(t[i].text, i) || names.function(t[i].text))
            continue;
        // texture name[n] : register(t0) <annotations> = NULL, name2;
        std::vector<std::string> declared;
        size_t undeclaredValue = std::string::npos;
        size_t end = i + 1;
        for (; end < t.size() && !isPunct(t, end, ";"); ++end) {
            // The value of an object is NULL, the value of none; a single
            // name declared nowhere is refused as Direct3D's compiler does.
            if (isPunct(t, end, "=") && end + 2 < t.size() && t[end + 1].kind == Token::Ident
                && (isPunct(t, end + 2, ";") || isPunct(t, end + 2, ","))
                && (t[end + 1].text == "NULL"
                    || (!names.variable(t[end + 1].text, end + 1) && !names.function(t[end + 1].text)))) {
                if (t[end + 1].text != "NULL" && undeclaredValue == std::string::npos)
                    undeclaredValue = end + 1;
                ++end;
                continue;
            }
            if (isPunct(t, end, "(")) {
                end = matching(t, end);
                if (end == std::string::npos)
                    break;
                continue;
            }
            if (isPunct(t, end, "{") || isPunct(t, end, "=") || isPunct(t, end, "}"))
                break;
            if (t[end].kind == Token::Ident && (isPunct(t, end - 1, ",") || end == i + 1))
                declared.push_back(t[end].text);
        }
        if (end >= t.size() || !isPunct(t, end, ";") || declared.empty())
            continue;
        EffectTextureDeclaration d{i, end};
        d.undeclaredValue = undeclaredValue;
        for (size_t k = 0; k < t.size() && d.firstUse == std::string::npos; ++k)
            if ((k < i || k > end) && t[k].kind == Token::Ident
                && std::find(declared.begin(), declared.end(), t[k].text) != declared.end()
                && !(k > 0 && isPunct(t, k - 1, ".")))
                d.firstUse = k;
        found.push_back(d);
        i = end;
    }
    return found;
}

} // namespace

void effectTextureEdits(const std::vector<Token>& t, const NameTable& names, std::vector<Edit>& edits)
{
    for (const EffectTextureDeclaration& d : effectTextureDeclarations(t, names)) {
        if (d.firstUse != std::string::npos || d.undeclaredValue != std::string::npos)
            continue; // refused (effectTexturesReadRefused)
        for (size_t k = d.begin; k <= d.end; ++k)
            edits.push_back({t[k].begin, t[k].end - t[k].begin, std::string(t[k].end - t[k].begin, ' ')});
    }
}

std::string effectTexturesReadRefused(
    const std::vector<Token>& t, const NameTable& names, const std::function<TokenPlace(const Token&)>& place)
{
    for (const EffectTextureDeclaration& d : effectTextureDeclarations(t, names)) {
        if (d.undeclaredValue != std::string::npos)
            return logLine(
                place(t[d.undeclaredValue]), "X3004: undeclared identifier '" + t[d.undeclaredValue].text + "'");
        if (d.firstUse == std::string::npos)
            continue;
        if (lowerCase(t[d.begin].text) != "texture")
            return logLine(place(t[d.firstUse]), "X3000: '" + t[d.firstUse].text + "': a variable of the effect type '"
                    + t[d.begin].text + "' names a view only in an effect's state; a shader cannot read it");
        return logLine(place(t[d.firstUse]), "X3000: '" + t[d.firstUse].text + "': a variable of the effect type '"
                + t[d.begin].text + "' names a texture only in an effect's sampler state; a shader reads a "
                "texture object (Texture1D, Texture2D, Texture3D, TextureCube ...)");
    }
    return {};
}

void localTypedefNameEdits(const std::vector<Token>& t, std::vector<Edit>& edits)
{
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        trackBraceDepth(t, i, depth);
        if (depth == 0 || t[i].kind != Token::Ident || t[i].text != "typedef")
            continue;
        const size_t end = nextOutsideGroups(t, i + 1, {";"});
        if (end == std::string::npos)
            continue;
        // The names declared: each followed by `;`, `,` or `[` after the type.
        std::vector<std::string> declared;
        for (size_t k = i + 2; k < end; ++k)
            if (t[k].kind == Token::Ident && isNumericTypeName(t[k].text)
                && (isPunct(t, k + 1, ";") || isPunct(t, k + 1, ",") || isPunct(t, k + 1, "["))
                && (t[k - 1].kind == Token::Ident || isPunct(t, k - 1, ">") || isPunct(t, k - 1, ","))) {
                declared.push_back(t[k].text);
                edits.push_back({t[k].begin, t[k].end - t[k].begin, keywordNamePrefix + t[k].text});
            }
        if (declared.empty())
            continue;
        // Its uses, to the end of the block that holds it.
        int inner = 0;
        for (size_t k = end + 1; k < t.size(); ++k) {
            if (isPunct(t, k, "{"))
                ++inner;
            else if (isPunct(t, k, "}") && --inner < 0)
                break;
            if (t[k].kind == Token::Ident && !isPunct(t, k - 1, ".")
                && std::find(declared.begin(), declared.end(), t[k].text) != declared.end())
                edits.push_back({t[k].begin, t[k].end - t[k].begin, keywordNamePrefix + t[k].text});
        }
    }
}

void rasterizerOrderedEdits(const std::vector<Token>& t, const NameTable& names, std::vector<Edit>& edits)
{
    static const char* const ordered[] = {"Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray", "Texture3D",
        "Buffer", "StructuredBuffer", "ByteAddressBuffer"};
    static const std::string prefix = "RasterizerOrdered";
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text.rfind(prefix, 0) != 0 || (i > 0 && isPunct(t, i - 1, ".")))
            continue;
        const std::string kind = t[i].text.substr(prefix.size());
        if (std::find(std::begin(ordered), std::end(ordered), kind) == std::end(ordered))
            continue;
        if (names.variable(t[i].text, i) || names.function(t[i].text) || names.declaresType(t[i].text))
            continue;
        if (!isPunct(t, i + 1, "<") && t[i + 1].kind != Token::Ident)
            continue;
        std::string spelling = "RW" + kind;
        spelling.resize(t[i].text.size(), ' ');
        edits.push_back({t[i].begin, t[i].end - t[i].begin, spelling});
    }
}

void keywordNameEdits(const std::vector<Token>& t, std::vector<Edit>& edits)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "precise")
            continue;
        // A declaration follows the modifier: its type (or another modifier)
        // and then a name or a template's `<`.
        const bool modifier = i + 2 < t.size() && t[i + 1].kind == Token::Ident
            && (t[i + 2].kind == Token::Ident || isPunct(t, i + 2, "<"));
        if (!modifier)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, keywordNamePrefix + t[i].text});
    }
}

} // namespace d3d11gl
