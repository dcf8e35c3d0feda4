#include "platform/d3d11/compiler/LengthProperties.h"

#include <cctype>
#include <map>
#include <string>

namespace d3d11gl::rewriting {

namespace {

// What GetDimensions gives of each object type, and which of its values
// make the property; the types of one dimension give a uint.
struct ObjectKind {
    const char* type;
    const char* dimensions; // GetDimensions' arguments
    const char* result;     // the property's type and value
};

constexpr ObjectKind kinds[] = {
    {"Texture1D", "a", "uint"},
    {"RWTexture1D", "a", "uint"},
    {"Buffer", "a", "uint"},
    {"RWBuffer", "a", "uint"},
    {"StructuredBuffer", "a, b", "uint"},
    {"RWStructuredBuffer", "a, b", "uint"},
    {"Texture1DArray", "a, b", "uint2"},
    {"RWTexture1DArray", "a, b", "uint2"},
    {"Texture2D", "a, b", "uint2"},
    {"RWTexture2D", "a, b", "uint2"},
    {"Texture2DMS", "a, b, c", "uint2"},
    {"Texture2DArray", "a, b, c", "uint3"},
    {"RWTexture2DArray", "a, b, c", "uint3"},
    {"Texture2DMSArray", "a, b, c, d", "uint3"},
    {"Texture3D", "a, b, c", "uint3"},
    {"RWTexture3D", "a, b, c", "uint3"},
};

const ObjectKind* kindOf(const std::string& type)
{
    const std::string base = type.substr(0, type.find_first_of("< "));
    for (const ObjectKind& k : kinds)
        if (base == k.type)
            return &k;
    return nullptr;
}

// The name of the function for objects of `type`: its letters and digits.
std::string functionName(const std::string& type)
{
    std::string name = "d3d11gl_Length_";
    for (char c : type)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::string definition(const std::string& type, const ObjectKind& kind)
{
    const std::string result = kind.result;
    const std::string value = result == "uint" ? "a" : result == "uint2" ? "uint2(a, b)" : "uint3(a, b, c)";
    return result + " " + functionName(type) + "(" + type + " o) { uint a, b, c, d; o.GetDimensions("
        + kind.dimensions + "); return " + value + "; } ";
}

} // namespace

std::vector<Edit> lengthPropertyEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    std::map<std::string, size_t> defined; // type, the function it is defined before
    for (size_t i = 2; i < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "Length" || !isPunct(t, i - 1, ".") || isPunct(t, i + 1, "("))
            continue;
        const size_t start = postfixStart(t, i - 2);
        if (start == std::string::npos)
            continue;
        auto declared = file.names.typeOf(t, start, i - 2);
        if (!declared || !declared->dims.empty())
            continue;
        const std::string type = file.names.resolved(declared->type);
        const ObjectKind* kind = kindOf(type);
        const FunctionSpan* function = nullptr;
        for (const FunctionSpan& f : file.names.functionSpans())
            if (f.body != std::string::npos && f.body < i && i < f.end)
                function = &f;
        if (!kind || !function)
            continue;
        if (!defined.count(type)) {
            defined[type] = function->start;
            edits.push_back({t[function->start].begin, 0, definition(type, *kind)});
        }
        edits.push_back({t[start].begin, 0, functionName(type) + "("});
        edits.push_back({t[i - 1].begin, t[i].end - t[i - 1].begin, ")"});
    }
    return edits;
}

} // namespace d3d11gl::rewriting
