// Shader objects (their GLSL compiled on the context's thread when a program
// first needs them) and input layouts matched by semantic.

#include "platform/d3d11/internal/Objects.h"

#include <epoxy/gl.h>

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace d3d11gl {

namespace {

const GLenum stageTypes[] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
    GL_FRAGMENT_SHADER};

} // namespace

uint32_t ShaderCore::compile(uint32_t previousStage)
{
    if (previousStage >= stageCount)
        previousStage = 0;
    if (compiled[previousStage])
        return glShaders[previousStage];
    compiled[previousStage] = true;
    std::string text = code.glsl;
    const std::string from = inputPrefix;
    const std::string to = "S" + std::to_string(previousStage) + "_";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    GLuint s = glCreateShader(stageTypes[uint32_t(code.stage)]);
    const char* source = text.c_str();
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d11gl: generated GLSL does not compile: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    glShaders[previousStage] = s;
    return s;
}

template <class Interface>
void Shader<Interface>::deleteGlShader(uint32_t name)
{
    glDeleteShader(name);
}

template class Shader<ID3D11VertexShader>;
template class Shader<ID3D11HullShader>;
template class Shader<ID3D11DomainShader>;
template class Shader<ID3D11GeometryShader>;
template class Shader<ID3D11PixelShader>;

bool vertexFormat(DXGI_FORMAT format, VertexAttribute& a)
{
    const GlFormat& f = glFormat(format);
    if (!(f.flags & FormatVertex))
        return false;
    a.integer = (f.flags & FormatInteger) != 0;
    uint32_t componentBytes = 4;
    switch (f.type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        componentBytes = 1;
        break;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
        componentBytes = 2;
        break;
    default:
        break;
    }
    a.type = f.type;
    a.size = int32_t(f.blockBytes / componentBytes);
    a.normalized = !a.integer && (f.type != GL_FLOAT && f.type != GL_HALF_FLOAT);
    if (f.format == GL_BGRA)
        a.size = GL_BGRA; // B8G8R8X8: OpenGL swizzles BGRA vertex data itself
    return true;
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
    SIZE_T length, ID3D11InputLayout** out)
{
    if (out)
        *out = nullptr;
    if ((!elements && count) || !bytecode || count > 32)
        return E_INVALIDARG;
    auto code = parseShaderCode({static_cast<const uint8_t*>(bytecode), length});
    if (!code || code->stage != Stage::Vertex)
        return E_INVALIDARG;
    std::vector<uint32_t> offsets(count);
    std::array<uint32_t, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> slotEnd{};
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        VertexAttribute probe;
        if (!e.SemanticName || e.InputSlot >= slotEnd.size() || !vertexFormat(e.Format, probe))
            return E_INVALIDARG;
        offsets[i] = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnd[e.InputSlot] : e.AlignedByteOffset;
        slotEnd[e.InputSlot] = offsets[i] + glFormat(e.Format).blockBytes;
    }
    std::vector<VertexAttribute> attributes;
    for (const SignatureElement& input : code->inputs) {
        if (input.systemValue != 0)
            continue;
        bool found = false;
        for (UINT i = 0; i < count && !found; ++i) {
            const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
            if (strcasecmp(e.SemanticName, input.semanticName.c_str()) != 0 || e.SemanticIndex != input.semanticIndex)
                continue;
            VertexAttribute a;
            vertexFormat(e.Format, a);
            a.location = uint32_t(input.location);
            a.slot = e.InputSlot;
            a.offset = offsets[i];
            a.divisor = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA ? std::max(1u, e.InstanceDataStepRate) : 0;
            attributes.push_back(a);
            found = true;
        }
        if (!found) // the shader reads an input that no element gives
            return E_INVALIDARG;
    }
    auto* layout = new InputLayout(this, std::move(attributes));
    if (!out) {
        layout->Release();
        return S_FALSE;
    }
    *out = layout;
    return S_OK;
}

} // namespace d3d11gl
