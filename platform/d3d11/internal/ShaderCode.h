#pragma once
// The code blob this layer's compiler produces for one stage: the GLSL 4.50
// text for OpenGL, how its resources map back to Direct3D registers, and the
// reflection D3DReflect hands out. Written by the compiler helper, read by the
// device (shader creation, input layouts) and by reflection.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace d3d11gl {

enum class Stage : uint32_t { Vertex = 0, Hull = 1, Domain = 2, Geometry = 3, Pixel = 4 };
inline constexpr uint32_t stageCount = 5;

// Inter-stage inputs are named with this prefix in the GLSL; it is replaced
// by "S<previous stage>_" when stages are linked.
inline constexpr const char* inputPrefix = "d3dIn_";
// The GLSL's line that names its row_major matrix inputs (each after a space).
inline constexpr const char* rowMajorInputsLine = "// row_major matrix inputs:";

// Clip distances a stage may write (Direct3D's eight clip and cull
// components; OpenGL offers at least eight planes).
inline constexpr uint32_t maxClipDistances = 8;

// The hidden counter of the structured unordered access view at register u
// (what IncrementCounter, Append and Consume count) is OpenGL's storage
// buffer binding counterBindingBase + u: the views' own bindings are their
// registers, below Direct3D's 8.
inline constexpr uint32_t counterBindingBase = 8;

// How a run's bytes reach the block. GLSL has no integer or boolean
// matrices, so such a member is compiled as a float matrix: its 32-bit
// integer (or boolean) elements are turned into the floats of their value.
enum class CopyConversion : uint32_t {
    None = 0,
    IntToFloat = 1,
    UintToFloat = 2,
    BoolToFloat = 3,
    IntToDouble = 4, // each 32-bit element becomes an 8-byte double
    UintToDouble = 5,
};

// One piece of a constant buffer: `size` bytes at `d3dOffset` in the
// Direct3D-packed buffer go to `glOffset` of the std140 block OpenGL reads.
struct CopyRun {
    uint32_t d3dOffset = 0;
    uint32_t glOffset = 0;
    uint32_t size = 0;
    CopyConversion conversion = CopyConversion::None; // any but None: `size` is whole 32-bit elements
};

// The bytes `run` writes into the block: twice its size where each element
// becomes a double.
inline uint32_t glBytes(const CopyRun& run)
{
    const bool doubles = run.conversion == CopyConversion::IntToDouble || run.conversion == CopyConversion::UintToDouble;
    return doubles ? run.size * 2 : run.size;
}

// Copies `run` from the Direct3D-packed `source` into the std140 `block`,
// converting its elements as the run says. Both must hold the run's bytes.
void copyRun(const CopyRun& run, const uint8_t* source, uint8_t* block);

struct VariableInfo {
    std::string name;
    uint32_t startOffset = 0;
    uint32_t size = 0;
    uint32_t svClass = 0;
    uint32_t svType = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t elements = 0;
    uint32_t members = 0;
    uint32_t flags = 0; // D3D_SHADER_VARIABLE_FLAGS
    bool hasDefault = false;
    std::vector<uint8_t> defaultValue; // `size` bytes in Direct3D layout
};

struct ConstantBufferInfo {
    std::string name;        // "$Globals" for the global block
    uint32_t type = 0;       // D3D_CBUFFER_TYPE
    uint32_t size = 0;       // Direct3D size, a multiple of 16
    uint32_t bindPoint = 0;  // b register
    std::vector<VariableInfo> variables;
    std::string glBlockName; // uniform block name in the GLSL
    uint32_t glSize = 0;     // std140 block size
    std::vector<CopyRun> runs;
};

struct ResourceInfo {
    std::string name;
    uint32_t type = 0;      // D3D_SHADER_INPUT_TYPE
    uint32_t bindPoint = 0;
    uint32_t bindCount = 1;
    uint32_t dimension = 0; // D3D_SRV_DIMENSION
    uint32_t returnType = 0; // D3D_RESOURCE_RETURN_TYPE
    uint32_t numSamples = 0; // a structured buffer's: its element's stride
    uint32_t flags = 0;      // D3D_SHADER_INPUT_FLAGS
};

struct SignatureElement {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    uint32_t reg = 0;
    uint32_t systemValue = 0;   // D3D_NAME
    uint32_t componentType = 0; // D3D_REGISTER_COMPONENT_TYPE
    uint32_t mask = 0;
    int32_t location = -1;      // vertex inputs: the GL attribute location
};

// A combined GL sampler made from texture register t and sampler register s
// (s = -1: the texture is only read with Load, no sampler state applies).
// An array of textures gives an array of `count` combined samplers whose
// element i reads texture register textureSlot + i.
// An array of more than one dimension gives its dimensions, outermost
// first: OpenGL sets each innermost array of an array of arrays of samplers
// apart ("name[1]"), while its elements read consecutive registers in
// Direct3D ("tex[1][0]" of `tex[2][2]` is the third).
struct SamplerPair {
    std::string glName;
    uint32_t textureSlot = 0;
    int32_t samplerSlot = -1;
    uint32_t count = 1;
    std::vector<uint32_t> dimensions; // empty for a single sampler or an array of one dimension
};

struct ShaderCode {
    Stage stage = Stage::Vertex;
    std::string glsl;
    std::vector<ConstantBufferInfo> constantBuffers;
    std::vector<ResourceInfo> resources;
    std::vector<SignatureElement> inputs;
    std::vector<SignatureElement> outputs;
    std::vector<SignatureElement> patchConstants;
    uint32_t controlPoints = 0;
    std::vector<SamplerPair> samplerPairs;
    // Vertex, domain and geometry stages: how many clip distances (planes 0
    // to clipDistances - 1 of gl_ClipDistance) the stage writes.
    uint32_t clipDistances = 0;
    // Geometry stages: the input primitive as Direct3D reflects it (a
    // D3D_PRIMITIVE: 1 point, 2 line, 3 triangle, 6 line with adjacency, 7
    // triangle with adjacency, 7 + N a patch of N control points); 0 for
    // other stages.
    uint32_t inputPrimitive = 0;
    // Pixel stages: the program declares rasterizer-ordered views, whose
    // accesses from overlapping pixels must happen in the order of their
    // primitives (the device draws such a stage so, Draw.cpp).
    bool rasterizerOrdered = false;
};

// The D3D_PRIMITIVE of a patch of one control point; that of N points is
// this + N - 1, up to 32.
inline constexpr uint32_t firstPatchPrimitive = 8;
inline constexpr uint32_t lastPatchPrimitive = firstPatchPrimitive + 31;

std::vector<uint8_t> serializeShaderCode(const ShaderCode& code);
// Fails (nullopt) on anything that is not a complete blob of this format.
std::optional<ShaderCode> parseShaderCode(std::span<const uint8_t> bytes);

// Little framing helpers shared with the compiler protocol.
class ByteWriter {
public:
    void u32(uint32_t v);
    void str(std::string_view s);
    void bytes(std::span<const uint8_t> b);
    std::vector<uint8_t>& data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> b) : data_(b) {}
    bool u32(uint32_t& v);
    bool str(std::string& s);
    bool bytes(std::vector<uint8_t>& b);
    bool atEnd() const { return pos_ == data_.size(); }

private:
    // The next length-prefixed run of bytes; false when the data ends first.
    bool sized(std::span<const uint8_t>& run);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

} // namespace d3d11gl
