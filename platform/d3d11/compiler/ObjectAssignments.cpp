#include "platform/d3d11/compiler/ObjectAssignments.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <map>
#include <string>

namespace d3d11gl::rewriting {

namespace {

// The read-only objects: textures, buffers and sampler states.
bool isObjectType(const std::string& type)
{
    static const char* const prefixes[] = {"Texture", "Buffer", "StructuredBuffer", "ByteAddressBuffer",
        "SamplerState", "SamplerComparisonState"};
    for (const char* p : prefixes) {
        const std::string prefix = p;
        if (type.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = type.substr(prefix.size());
        if (rest.empty() || rest[0] == '<' || prefix == "Texture")
            return true;
    }
    return false;
}

const std::string copyPrefix = "d3d11gl_object_";

} // namespace

std::vector<Edit> objectAssignmentEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    const NameTable& names = file.names;
    std::vector<Edit> edits;
    // The globals assigned in a function body, by name.
    std::map<std::string, std::string> assigned; // name -> type
    auto isGlobalUse = [&](size_t k) {
        return t[k].kind == Token::Ident && !(k > 0 && (isPunct(t, k - 1, ".") || isPunct(t, k - 1, "::")))
            && names.localDeclaration(t[k].text, k) == npos;
    };
    for (const FunctionSpan& f : names.functionSpans()) {
        if (f.body == npos)
            continue;
        for (size_t k = f.body + 1; k + 1 < f.end; ++k) {
            if (!isPunct(t, k + 1, "=") || !isGlobalUse(k))
                continue;
            const DeclaredName* declared = names.variable(t[k].text, k);
            if (declared && declared->dims.empty() && isObjectType(names.resolved(declared->type)))
                assigned.emplace(t[k].text, declared->type);
        }
    }
    if (assigned.empty())
        return edits;
    // Each copy after its global's declaration, on the same line.
    for (size_t k = 0; k < t.size(); ++k) {
        if (!names.declaresGlobal(k) || !assigned.count(t[k].text))
            continue;
        const size_t end = nextOutsideGroups(t, k, {";"});
        if (end == npos)
            return {};
        const std::string& name = t[k].text;
        edits.push_back({t[end].end, 0, " static " + assigned[name] + " " + copyPrefix + name + " = " + name + ";"});
    }
    // Each use in a function body reads or writes the copy.
    for (const FunctionSpan& f : names.functionSpans()) {
        if (f.body == npos)
            continue;
        for (size_t k = f.body + 1; k < f.end; ++k)
            if (assigned.count(t[k].text) && isGlobalUse(k))
                edits.push_back({t[k].begin, t[k].end - t[k].begin, copyPrefix + t[k].text});
    }
    return edits;
}

} // namespace d3d11gl::rewriting
