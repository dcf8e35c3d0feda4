#pragma once
// What a ShaderConstant holds, byte by byte, for the tests of constants and
// of the tables that own them.

#include "vandril/render/ShaderConstant.h"

#include <cstddef>

namespace constant_test {

// Every byte of the value is zero, as a new constant must be.
inline bool isZero(const ShaderConstant& value) {
    const auto* bytes = static_cast<const unsigned char*>(value.data());
    for (size_t i = 0; i < value.byteSize(); ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace constant_test
