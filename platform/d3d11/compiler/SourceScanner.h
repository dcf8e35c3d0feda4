#pragma once
// Reads what SPIR-V does not keep from preprocessed HLSL: the declared type
// name and the initializer of each global (and cbuffer member) declaration,
// the parameters of global functions, and the spelling of semantics (glslang
// upper-cases them).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d3d11gl {

struct DeclaredVariable {
    std::string typeName;          // "float3", "bool", "min16float2x2", ...
    bool isStatic = false;
    bool hasInitializer = false;   // an initializer made only of literals and constructors
    std::vector<double> values;    // its scalars, flattened in source order
    int32_t packOffset = -1;       // byte offset given by packoffset(c<n>.<x>) or register(c<n>), else -1
};

// One parameter of a function as declared.
struct DeclaredParameter {
    std::string typeName;
    bool isOutput = false;      // out or inout
    bool hasDefault = false;
};

struct SourceFacts {
    std::map<std::string, DeclaredVariable> variables;
    // The declared type name of each member of each named structure.
    std::map<std::string, std::map<std::string, std::string>> structMembers;
    // Each declaration (prototype or definition) of each global function.
    std::map<std::string, std::vector<std::vector<DeclaredParameter>>> functions;
    std::map<std::string, std::string> semanticSpelling; // upper-case -> as written, both without the index digits
};

SourceFacts scanHlslSource(const std::string& preprocessed);

} // namespace d3d11gl
