#pragma once
// Conversion of a packed ShaderConstant into the register layout of an HLSL
// constant buffer: 16-byte registers; every array element and every matrix
// column (row, for a row_major matrix) starts a register; a bool takes a
// 32-bit word; a double matrix takes a 32-byte register pair per column (row).
// The graphics back end fills a shader's global blocks with it, the playground
// its user constant buffers, so both write the same bytes.
//
// Matrices in a ShaderConstant are column-major (the engine's glm order). A
// column-major variable gets one column per register, a row_major one one row
// per register: each matrix is transposed at most once, here.
//
// Arrays of double and double3 place their elements 16 and 32 bytes apart, as
// the shader compiler reports them (double[2] occupies 24 bytes, double3[2] 56).

#include "vandril/render/ShaderConstant.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Bytes a variable of that type and element count occupies in a constant
// buffer, as reflection reports its size: up to the end of the last element's
// last component, without trailing padding (float3x2 28, float2x4 56,
// bool3[2] 28). 0 for a type code from 38 up or a count of 0.
uint32_t constantRegisterSize(ShaderConstantType type, uint32_t count, bool rowMajor);

// Writes `value` by its own type and element count into `destination`, which
// starts at the variable's offset in the mapped buffer and is the variable's
// reflected size long (or shorter where the buffer ends). Never writes past
// `destination` nor reads past the value's storage: elements or components
// beyond the destination's end are cut off. Padding words inside the written
// range are zero; an empty value (never set) writes zeros over the whole
// destination, so the buffer never shows stale bytes. `rowMajor` is the
// variable's reflected matrix class; it matters only for matrix values.
void packConstantRegisters(const ShaderConstant& value, bool rowMajor, std::span<std::byte> destination);
