#pragma once
// Where glslang's debug lines (OpLine: file, line, column of the construct)
// place an instruction of a module made with them. Internal to the compiler
// helper: a refusal decided on the module is said where the program wrote
// what it refuses.

#include <cstdint>
#include <string>

namespace d3d11gl {

struct SourcePlace {
    std::string file; // as glslang names it
    uint32_t line = 0;
    uint32_t column = 0; // of the program glslang parsed
};

} // namespace d3d11gl
