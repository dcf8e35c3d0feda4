#pragma once
// The names a declaration of HLSL gives, read from its tokens: a global's,
// a member's of a structure or buffer, a parameter's, each with its type,
// semantic and direction. Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <map>
#include <string>
#include <vector>

namespace d3d11gl {

// One name a declaration gives: its type as written ("float4", "V",
// "TriangleStream < V >"), the token of the name, its semantic's token (npos
// when it has none) and whether it is an input, an output (out, inout) and a
// uniform.
struct Declarator {
    std::string type;
    size_t name = std::string::npos;
    size_t semantic = std::string::npos;
    bool output = false;
    bool input = true;
    bool uniform = false;
};

// Whether `word` may stand before a declaration's type (in, const, linear...).
bool isDeclarationModifier(const std::string& word);

// The names the declaration [begin, end) of `t` gives, with their semantics
// (a `register(...)` or `packoffset(...)` after a colon is no semantic);
// empty when it declares nothing this reader knows.
std::vector<Declarator> declarators(const std::vector<rewriting::Token>& t, size_t begin, size_t end);

// The member declarations of each structure of `t` (a whole program's
// tokens), in order, by the structure's name; methods and structures
// declared inside are left out.
std::map<std::string, std::vector<Declarator>> structureMembers(const std::vector<rewriting::Token>& t);

} // namespace d3d11gl
