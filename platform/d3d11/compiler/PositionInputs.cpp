#include "platform/d3d11/compiler/PositionInputs.h"

#include <cctype>

namespace d3d11gl::rewriting {

namespace {

std::string lowerCased(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The components of a float type of fewer than four ("float", "float1",
// "float2", "float3", or the half and min-precision spellings); 0 for any
// other type.
int narrowFloatComponents(const std::string& type)
{
    for (const char* base : {"float", "half", "min16float", "min10float"}) {
        const std::string b = base;
        if (type == b)
            return 1;
        if (type.size() == b.size() + 1 && type.compare(0, b.size(), b) == 0 && type.back() >= '1'
            && type.back() <= '3')
            return type.back() - '0';
    }
    return 0;
}

} // namespace

std::vector<Edit> positionInputEdits(const FileContext& file, const std::string& entry)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (const FunctionSpan& f : file.names.functionSpans()) {
        if (f.name != entry || f.body == std::string::npos)
            continue;
        std::string locals;
        for (const auto& [b, e] : arguments(t, f.open)) {
            // `[in] [modifiers] type name : semantic`, nothing after it.
            if (e < b + 4 || !isPunct(t, e - 2, ":") || t[e - 1].kind != Token::Ident)
                continue;
            const std::string semantic = lowerCased(t[e - 1].text);
            if (semantic != "sv_position" && semantic != "sv_position0")
                continue;
            const size_t name = e - 3, type = e - 4;
            bool output = false;
            for (size_t k = b; k < type; ++k)
                output = output || (t[k].kind == Token::Ident && (t[k].text == "out" || t[k].text == "inout"));
            if (output || t[name].kind != Token::Ident || t[type].kind != Token::Ident)
                continue;
            const int components = narrowFloatComponents(t[type].text);
            if (components == 0)
                continue;
            const std::string whole = t[name].text + "_d3d11gl_position";
            edits.push_back({t[type].begin, t[type].end - t[type].begin, "float4"});
            edits.push_back({t[name].begin, t[name].end - t[name].begin, whole});
            locals += " " + t[type].text + " " + t[name].text + " = (" + t[type].text + ")" + whole + "."
                + std::string("xyz").substr(0, size_t(components)) + ";";
        }
        if (!locals.empty())
            edits.push_back({t[f.body].end, 0, locals});
    }
    return edits;
}

} // namespace d3d11gl::rewriting
