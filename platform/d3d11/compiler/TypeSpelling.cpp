#include "platform/d3d11/compiler/TypeSpelling.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

namespace d3d11gl {

namespace {

// glslang's qualifiers of a type in a message, which HLSL's spelling of the
// type leaves out (a precision is kept apart: it changes the type's name).
constexpr std::array<std::string_view, 22> qualifiers = {"temp", "const", "uniform", "in", "out", "inout", "buffer",
    "global", "flat", "smooth", "noperspective", "centroid", "sample", "patch", "readonly", "writeonly", "coherent",
    "volatile", "restrict", "invariant", "shared", "highp"};

// glslang's names of HLSL's object types.
constexpr std::pair<std::string_view, std::string_view> objects[] = {
    {"sampler", "SamplerState"}, {"samplerShadow", "SamplerComparisonState"}, {"texture1D", "Texture1D"},
    {"texture1DArray", "Texture1DArray"}, {"texture2D", "Texture2D"}, {"texture2DArray", "Texture2DArray"},
    {"texture2DMS", "Texture2DMS"}, {"texture2DMSArray", "Texture2DMSArray"}, {"texture3D", "Texture3D"},
    {"textureCube", "TextureCube"}, {"textureCubeArray", "TextureCubeArray"}, {"textureBuffer", "Buffer"},
    {"image1D", "RWTexture1D"}, {"image1DArray", "RWTexture1DArray"}, {"image2D", "RWTexture2D"},
    {"image2DArray", "RWTexture2DArray"}, {"image3D", "RWTexture3D"}, {"imageBuffer", "RWBuffer"}};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void skipSpaces(std::string_view& s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
}

// The leading decimal number of `s`, taken off it; -1 when there is none.
int takeNumber(std::string_view& s)
{
    int n = 0;
    size_t digits = 0;
    while (digits < s.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(s[digits])))
        n = n * 10 + (s[digits++] - '0');
    if (digits == 0)
        return -1;
    s.remove_prefix(digits);
    return n;
}

std::string scalarName(std::string_view base, bool reducedPrecision)
{
    if (base == "float16_t")
        return "half";
    if (!reducedPrecision || base == "bool" || base == "double")
        return std::string(base);
    return "min16" + std::string(base);
}

std::optional<std::string> spellStructure(std::string_view members, const StructNamer& structName);

// A type after its qualifiers and arrays: a vector, a matrix, a scalar, an
// object or a structure.
std::optional<std::string> spellCore(std::string_view s, bool reducedPrecision, const StructNamer& structName)
{
    if (startsWith(s, "structure{") && s.back() == '}')
        return spellStructure(s.substr(10, s.size() - 11), structName);
    int size = 0, rows = 0, columns = 0;
    std::string_view rest = s;
    if (int n = takeNumber(rest); n > 0) {
        if (startsWith(rest, "-component vector of ")) {
            size = n;
            rest.remove_prefix(std::strlen("-component vector of "));
        } else if (startsWith(rest, "X")) {
            rest.remove_prefix(1);
            columns = takeNumber(rest);
            rows = n;
            if (columns <= 0 || !startsWith(rest, " matrix of "))
                return std::nullopt;
            rest.remove_prefix(std::strlen(" matrix of "));
        } else {
            return std::nullopt;
        }
    }
    for (std::string_view base : {"float", "double", "int", "uint", "bool", "float16_t"})
        if (rest == base) {
            std::string name = scalarName(base, reducedPrecision);
            if (size > 0)
                return name + std::to_string(size);
            if (rows > 0)
                return name + std::to_string(rows) + "x" + std::to_string(columns);
            return name;
        }
    if (size > 0 || rows > 0)
        return std::nullopt;
    for (const auto& [glslang, hlsl] : objects)
        if (rest == glslang)
            return std::string(hlsl);
    return std::nullopt;
}

// The members of "structure{ temp float3 p,  temp float q}", split where a
// comma stands outside of braces.
std::optional<std::string> spellStructure(std::string_view members, const StructNamer& structName)
{
    std::vector<std::string> names;
    std::string body;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= members.size(); ++i) {
        if (i < members.size() && members[i] == '{')
            ++depth;
        else if (i < members.size() && members[i] == '}')
            --depth;
        if (i < members.size() && (members[i] != ',' || depth > 0))
            continue;
        std::string_view member = members.substr(start, i - start);
        start = i + 1;
        size_t space = member.rfind(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        auto type = hlslTypeSpelling(std::string(member.substr(0, space)), structName);
        if (!type)
            return std::nullopt;
        names.emplace_back(member.substr(space + 1));
        body += " " + *type + " " + names.back() + ";";
    }
    if (std::string name = structName ? structName(names) : std::string(); !name.empty())
        return name;
    return "struct {" + body + " }";
}

} // namespace

std::optional<std::string> hlslTypeSpelling(const std::string& glslang, const StructNamer& structName)
{
    std::string_view s = glslang;
    bool reducedPrecision = false;
    std::string dims;
    for (;;) {
        skipSpaces(s);
        if (startsWith(s, "layout(")) {
            size_t close = s.find(')');
            if (close == std::string_view::npos)
                return std::nullopt;
            s.remove_prefix(close + 1);
            continue;
        }
        size_t word = 0;
        while (word < s.size() && std::isalpha(static_cast<unsigned char>(s[word])))
            ++word;
        std::string_view w = s.substr(0, word);
        if (word < s.size() && s[word] == ' ' && (w == "mediump" || w == "lowp")) {
            reducedPrecision = true;
            s.remove_prefix(word);
            continue;
        }
        bool qualifier = false;
        for (std::string_view q : qualifiers)
            qualifier = qualifier || (w == q && word < s.size() && s[word] == ' ');
        if (qualifier) {
            s.remove_prefix(word);
            continue;
        }
        std::string_view rest = s;
        if (int n = takeNumber(rest); n > 0 && startsWith(rest, "-element array of ")) {
            dims += "[" + std::to_string(n) + "]";
            s = rest.substr(std::strlen("-element array of "));
            continue;
        }
        break;
    }
    auto core = spellCore(s, reducedPrecision, structName);
    if (!core)
        return std::nullopt;
    return *core + dims;
}

std::string withHlslTypeNames(const std::string& text, const StructNamer& structName)
{
    std::string out;
    size_t at = 0;
    for (size_t open = text.find('\''); open != std::string::npos; open = text.find('\'', at)) {
        size_t close = text.find('\'', open + 1);
        if (close == std::string::npos)
            break;
        auto spelt = hlslTypeSpelling(text.substr(open + 1, close - open - 1), structName);
        out += text.substr(at, open + 1 - at) + (spelt ? *spelt : text.substr(open + 1, close - open - 1)) + "'";
        at = close + 1;
    }
    return out + text.substr(at);
}

} // namespace d3d11gl
