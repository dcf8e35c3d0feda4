#include "zarn/ReflectedValues.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

using Code = ShaderConstantType;

// How one element of a type lies in the default bytes: `lanes` runs (one for a
// vector, one per column of a matrix) of `rows` components, each run
// `laneStride` bytes after the previous.
struct DefaultShape {
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t componentBytes = 0; // in the value: bool 1, 32-bit 4, double 8
    uint32_t wordBytes = 0;      // in the buffer: a bool widens to a 32-bit word
    uint32_t laneStride = 0;
    bool matrix = false;
};

constexpr uint32_t roundUpToRegister(uint32_t bytes) { return (bytes + 15u) & ~15u; }

constexpr bool isBoolCode(Code code) { return code <= Code::Bool4; }

DefaultShape defaultShape(Code code) {
    const ShaderConstantTypeInfo& info = *shaderConstantTypeInfo(code);
    DefaultShape s;
    s.rows = info.rows;
    s.columns = info.columns;
    s.matrix = s.columns > 1;
    const bool isDouble = info.component == ShaderConstantComponent::Double;
    s.componentBytes = isBoolCode(code) ? 1 : isDouble ? 8 : 4;
    s.wordBytes = isBoolCode(code) ? 4 : s.componentBytes;
    // A double matrix column takes a register pair even when two doubles would
    // fit into one register; double3 and double4 run on into the next register.
    s.laneStride = s.matrix ? (isDouble ? 32 : 16) : roundUpToRegister(s.rows * s.wordBytes);
    return s;
}

// Reads `size` bytes at `offset`, zeros where the default ends.
void readBytes(std::span<const std::byte> bytes, size_t offset, void* out, size_t size) {
    std::memset(out, 0, size);
    if (offset < bytes.size()) {
        std::memcpy(out, bytes.data() + offset, std::min(size, bytes.size() - offset));
    }
}

// The value's bytes equal the register bytes: copied unchanged.
ShaderConstant rawCopy(Code code, std::span<const std::byte> bytes, uint32_t count, bool) {
    ShaderConstant value(code, count);
    readBytes(bytes, 0, value.data(), value.byteSize());
    return value;
}

ShaderConstant emptyValue(Code, std::span<const std::byte>, uint32_t, bool) { return ShaderConstant(); }

// One instance per type code: every component read from its register position
// and stored packed, column after column.
template <Code code>
ShaderConstant unpackDefaultElements(Code, std::span<const std::byte> bytes, uint32_t count, bool rowMajor) {
    const DefaultShape s = defaultShape(code);
    ShaderConstant value(code, count);
    auto* out = static_cast<unsigned char*>(value.data());
    if constexpr (code == Code::Bool) {
        if (count == 1) {
            // A single bool keeps the first byte of its word as it is.
            readBytes(bytes, 0, out, 1);
            return value;
        }
    }
    const bool byRows = s.matrix && rowMajor;
    const uint32_t lanes = byRows ? s.rows : s.columns;
    const uint32_t laneComponents = byRows ? s.columns : s.rows;
    const size_t elementStride = size_t(lanes) * s.laneStride;
    const size_t elementBytes = size_t(s.rows) * s.columns * s.componentBytes;
    for (size_t element = 0; element < count; ++element) {
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            for (uint32_t k = 0; k < laneComponents; ++k) {
                const size_t from = element * elementStride + size_t(lane) * s.laneStride + size_t(k) * s.wordBytes;
                const size_t column = byRows ? k : lane;
                const size_t row = byRows ? lane : k;
                unsigned char* to = out + element * elementBytes + (column * s.rows + row) * s.componentBytes;
                if constexpr (isBoolCode(code)) {
                    uint32_t word = 0;
                    readBytes(bytes, from, &word, sizeof word);
                    *to = word != 0 ? 1 : 0;
                } else {
                    readBytes(bytes, from, to, s.componentBytes);
                }
            }
        }
    }
    return value;
}

using Converter = ShaderConstant (*)(Code, std::span<const std::byte>, uint32_t, bool);

template <size_t... codes>
constexpr std::array<Converter, sizeof...(codes)> unpackers(std::index_sequence<codes...>) {
    return {&unpackDefaultElements<Code(codes)>...};
}

constexpr std::array<Converter, kShaderConstantTypeCount> kUnpack =
    unpackers(std::make_index_sequence<kShaderConstantTypeCount>());
static_assert(kUnpack.size() == kShaderConstantTypeCount);

// Types whose packed layout equals their register layout: four-component
// vectors, double2 and four-row matrices fill their registers completely; a
// single double or double3 needs no unpacking either.
constexpr bool copiesRaw(Code code, uint32_t count) {
    switch (code) {
    case Code::Int4: case Code::Uint4: case Code::Float4: case Code::Double2: case Code::Double4:
    case Code::Float4x2: case Code::Float4x3: case Code::Float4x4:
    case Code::Double4x2: case Code::Double4x3: case Code::Double4x4:
        return true;
    case Code::Double: case Code::Double3:
        return count == 1;
    default:
        return false;
    }
}

} // namespace

ShaderConstant shaderConstantFromDefault(ShaderConstantType type, std::span<const std::byte> bytes, uint32_t count,
                                         bool rowMajor) {
    count = std::max(count, 1u);
    if (size_t(type) >= kShaderConstantTypeCount) {
        return emptyValue(type, bytes, count, rowMajor);
    }
    const bool transposed = rowMajor && defaultShape(type).matrix;
    if (copiesRaw(type, count) && !transposed) {
        return rawCopy(type, bytes, count, rowMajor);
    }
    return kUnpack[size_t(type)](type, bytes, count, rowMajor);
}
