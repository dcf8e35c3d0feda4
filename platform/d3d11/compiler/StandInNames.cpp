#include "platform/d3d11/compiler/StandInNames.h"

#include "platform/d3d11/compiler/SourceScanner.h"

#include <cctype>
#include <cstring>

namespace d3d11gl {

namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name of the stand-in `name` as the program writes what it stands for.
std::string programName(const std::string& name, const std::set<std::string>& samplerArrays)
{
    static const std::string layer = "d3d11gl_";
    // glslang's name of an object's method: __BI_Load -> Load
    static const std::string method = "__BI_";
    if (name.rfind(method, 0) == 0 && name.size() > method.size())
        return name.substr(method.size());
    if (name.rfind(layer, 0) != 0) {
        // s_element2 -> s[2]
        size_t at = name.rfind(samplerElementInfix);
        if (at == std::string::npos || !samplerArrays.count(name.substr(0, at)))
            return name;
        std::string digits = name.substr(at + std::strlen(samplerElementInfix));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            return name;
        return name.substr(0, at) + "[" + digits + "]";
    }
    // Where `named` is false, the rest of the stand-in's name (a packed
    // buffer's element type) is left out: the buffer is its first argument.
    static const struct {
        const char* prefix;
        const char* before;
        const char* after;
        bool named;
    } kinds[] = {
        {"d3d11gl_matrix_swizzle", ".", "", true}, // d3d11gl_matrix_swizzle_m00_m11 -> ._m00_m11
        {"d3d11gl_read_", "", "Load", false},      // d3d11gl_read_V(buf, i) -> Load(buf, i)
        {"d3d11gl_dimensions_", "", "GetDimensions", false},
        {"d3d11gl_as_", "(", ")", true}, // a conversion to the type named
        {"d3d11gl_patch_constants_", "", "", true},
    };
    for (const auto& k : kinds) {
        size_t n = std::strlen(k.prefix);
        if (name.compare(0, n, k.prefix) == 0 && name.size() > n)
            return k.before + (k.named ? name.substr(n) : std::string()) + k.after;
    }
    return "(temporary)";
}

} // namespace

std::string withProgramNames(const std::string& messages, const std::set<std::string>& samplerArrays)
{
    std::string out;
    for (size_t i = 0; i < messages.size();) {
        if (!isNameChar(messages[i]) || (i > 0 && isNameChar(messages[i - 1]))) {
            out += messages[i++];
            continue;
        }
        size_t end = i;
        while (end < messages.size() && isNameChar(messages[end]))
            ++end;
        out += programName(messages.substr(i, end - i), samplerArrays);
        i = end;
    }
    return out;
}

} // namespace d3d11gl
