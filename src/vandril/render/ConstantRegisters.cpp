#include "vandril/render/ConstantRegisters.h"

#include <algorithm>
#include <cstring>

namespace {

// How one element of a type lies in registers: `lanes` runs (a vector is one
// run, a matrix one per column, or per row when row_major) of `laneComponents`
// components each, every run starting `laneStride` bytes after the previous.
struct RegisterShape {
    uint32_t componentBytes = 0; // in the value: bool 1, 32-bit 4, double 8
    uint32_t wordBytes = 0;      // in the buffer: a bool widens to a 32-bit word
    uint32_t lanes = 0;
    uint32_t laneComponents = 0;
    uint32_t laneStride = 0;
    bool transposed = false;     // runs are rows of a column-major value
    uint32_t elementStride() const { return lanes * laneStride; }
    uint32_t laneBytes() const { return laneComponents * wordBytes; }
};

uint32_t roundUpToRegister(uint32_t bytes) { return (bytes + 15u) & ~15u; }

bool shapeOf(ShaderConstantType type, bool rowMajor, RegisterShape& shape) {
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(type);
    if (info == nullptr) {
        return false;
    }
    const bool isBool = info->component == ShaderConstantComponent::Bool;
    const bool isDouble = info->component == ShaderConstantComponent::Double;
    shape.componentBytes = isBool ? 1 : isDouble ? 8 : 4;
    shape.wordBytes = isBool ? 4 : shape.componentBytes;
    if (info->columns == 1) {
        // A vector: one run; double3 and double4 run on into the next register.
        shape.lanes = 1;
        shape.laneComponents = info->rows;
        shape.laneStride = roundUpToRegister(shape.laneBytes());
        return true;
    }
    shape.transposed = rowMajor;
    shape.lanes = rowMajor ? info->rows : info->columns;
    shape.laneComponents = rowMajor ? info->columns : info->rows;
    // A double column (or row) takes a register pair even when two doubles
    // would fit into one register.
    shape.laneStride = isDouble ? 32 : 16;
    return true;
}

// The stored component of element `element`, run `lane`, position `k` in the run.
const unsigned char* componentAt(const unsigned char* data, const RegisterShape& shape, const ShaderConstantTypeInfo& info,
                                 size_t element, uint32_t lane, uint32_t k) {
    const size_t elementBytes = size_t(info.rows) * info.columns * shape.componentBytes;
    // Column-major storage: column c, row r at c * rows + r.
    const size_t column = shape.transposed ? k : lane;
    const size_t row = shape.transposed ? lane : k;
    return data + element * elementBytes + (column * info.rows + row) * shape.componentBytes;
}

// Appends `count` bytes from `bytes` (zeros when null) at `written`, cut at
// the destination's end.
void put(std::span<std::byte> destination, size_t& written, const void* bytes, size_t count) {
    const size_t n = std::min(count, destination.size() - written);
    if (n == 0) {
        return;
    }
    if (bytes != nullptr) {
        std::memcpy(destination.data() + written, bytes, n);
    } else {
        std::memset(destination.data() + written, 0, n);
    }
    written += n;
}

} // namespace

uint32_t constantRegisterSize(ShaderConstantType type, uint32_t count, bool rowMajor) {
    RegisterShape shape;
    if (count == 0 || !shapeOf(type, rowMajor, shape)) {
        return 0;
    }
    return (count - 1) * shape.elementStride() + (shape.lanes - 1) * shape.laneStride + shape.laneBytes();
}

void packConstantRegisters(const ShaderConstant& value, bool rowMajor, std::span<std::byte> destination) {
    RegisterShape shape;
    if (!shapeOf(value.type(), rowMajor, shape)) {
        size_t written = 0;
        put(destination, written, nullptr, destination.size());
        return;
    }
    const auto* data = static_cast<const unsigned char*>(value.data());
    // Where the packed layout equals the register layout (four-component
    // vectors, double2, four-row column-major matrices) the value is one copy.
    if (!shape.transposed && shape.wordBytes == shape.componentBytes && shape.laneBytes() == shape.laneStride) {
        size_t written = 0;
        put(destination, written, data, value.byteSize());
        return;
    }
    const ShaderConstantTypeInfo& info = *shaderConstantTypeInfo(value.type());
    size_t written = 0;
    for (size_t element = 0; element < value.count() && written < destination.size(); ++element) {
        for (uint32_t lane = 0; lane < shape.lanes && written < destination.size(); ++lane) {
            for (uint32_t k = 0; k < shape.laneComponents; ++k) {
                const unsigned char* component = componentAt(data, shape, info, element, lane, k);
                if (shape.componentBytes == 1) {
                    // A bool's word holds its stored byte.
                    const uint32_t word = *component;
                    put(destination, written, &word, sizeof word);
                } else {
                    put(destination, written, component, shape.componentBytes);
                }
            }
            put(destination, written, nullptr, shape.laneStride - shape.laneBytes());
        }
    }
}
