#pragma once
// The default value of a reflected shader variable: the bytes its initializer
// leaves in the constant buffer (16-byte registers; every array element and
// every matrix column, or row for a row_major matrix, starting a register; a
// bool in a 32-bit word; a double matrix column in a 32-byte register pair)
// turned into a packed ShaderConstant. Any thread; touches no shared state.

#include "vandril/render/ShaderConstant.h"

#include <cstddef>
#include <cstdint>
#include <span>

// `count` elements of `type` read from `bytes` (the variable's reflected
// size); components beyond the bytes read as zero. `rowMajor`: the variable's
// reflected class is a row-major matrix, whose registers hold rows; the value
// is column-major either way. A code from 38 up gives the empty value. Arrays
// of double and double3 place their elements 16 and 32 bytes apart, as the
// shader compiler reports them. A count of 0 is taken as 1. Never fails.
ShaderConstant shaderConstantFromDefault(ShaderConstantType type, std::span<const std::byte> bytes, uint32_t count,
                                         bool rowMajor = false);
