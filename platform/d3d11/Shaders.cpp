// Shader objects (their GLSL compiled on the context's thread when a program
// first needs them) and input layouts matched by semantic.

#include "platform/d3d11/internal/Objects.h"
#include "platform/d3d11/internal/StageLinkage.h"

#include <epoxy/gl.h>

#include <cctype>
#include <cstdio>
#include <vector>
#include <strings.h>

namespace d3d11gl {

namespace {

const GLenum stageTypes[] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
    GL_FRAGMENT_SHADER};

} // namespace

std::string withOpaqueAlpha(const std::string& glsl, uint32_t locations)
{
    std::string text = glsl;
    for (uint32_t location = 0; location < 32; ++location) {
        if (!(locations & (1u << location)))
            continue;
        const std::string declaration = "layout(location = " + std::to_string(location) + ") in vec4 ";
        const size_t at = text.find(declaration);
        const size_t nameEnd = at == std::string::npos ? at : text.find(';', at);
        const size_t lineEnd = nameEnd == std::string::npos ? nameEnd : text.find('\n', nameEnd);
        if (lineEnd == std::string::npos)
            continue; // a shorter input has no fourth component to replace
        const std::string name = text.substr(at + declaration.size(), nameEnd - at - declaration.size());
        // A macro does not expand inside its own replacement, so every later
        // use reads the stored components with w = 1.
        text.insert(lineEnd + 1, "#define " + name + " vec4(" + name + ".xyz, 1.0)\n");
    }
    return text;
}

namespace {

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Where the GLSL's leading lines of directives (#version, #extension) end.
size_t afterDirectives(const std::string& glsl)
{
    size_t at = 0;
    while (at < glsl.size() && glsl[at] == '#') {
        const size_t end = glsl.find('\n', at);
        if (end == std::string::npos)
            return glsl.size();
        at = end + 1;
    }
    return at;
}

} // namespace

std::string withCountsOffset(const std::string& glsl, Stage stage)
{
    struct Count {
        const char* builtIn;
        const char* uniform;
    };
    std::vector<Count> counts;
    switch (stage) {
    case Stage::Vertex: counts = {{"gl_InstanceID", instanceBaseUniform}}; break;
    case Stage::Hull:
    case Stage::Domain: counts = {{"gl_PrimitiveID", primitiveBaseUniform}}; break;
    case Stage::Geometry: counts = {{"gl_PrimitiveIDIn", primitiveBaseUniform}}; break; // gl_PrimitiveID is its output
    case Stage::Pixel: counts = {{"gl_PrimitiveID", rasterPrimitiveBaseUniform}}; break;
    }
    std::string text = glsl;
    std::string declarations;
    for (const Count& count : counts) {
        const std::string name = count.builtIn;
        const std::string offset = "(" + name + " + " + count.uniform + ")";
        bool read = false;
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            const size_t end = at + name.size();
            if ((at > 0 && isNameChar(text[at - 1])) || (end < text.size() && isNameChar(text[end]))) {
                at = end;
                continue;
            }
            text.replace(at, name.size(), offset);
            at += offset.size();
            read = true;
        }
        if (read)
            declarations += std::string("uniform int ") + count.uniform + ";\n";
    }
    text.insert(afterDirectives(text), declarations);
    return text;
}

std::string withFragmentInterlock(const std::string& glsl)
{
    static const std::string mainStart = "void main()\n{\n";
    const size_t at = glsl.find(mainStart);
    if (at == std::string::npos)
        return glsl;
    std::string text = glsl;
    text.replace(at, mainStart.size(), "void d3dOrderedMain()\n{\n");
    text += "\nvoid main()\n{\n    beginInvocationInterlockARB();\n    d3dOrderedMain();\n"
            "    endInvocationInterlockARB();\n}\n";
    const size_t version = text.find('\n');
    text.insert(version == std::string::npos ? 0 : version + 1, "#extension GL_ARB_fragment_shader_interlock : require\n");
    return text;
}

bool hasFragmentInterlock()
{
    return epoxy_has_gl_extension("GL_ARB_fragment_shader_interlock");
}

std::optional<std::string> ShaderCore::linkText(uint32_t previousStage, const ShaderCore* previous,
    uint32_t opaqueAlphaLocations)
{
    if (previousStage >= stageCount)
        previousStage = 0;
    std::string text;
    if (opaqueAlphaLocations != 0) {
        text = withOpaqueAlpha(code.glsl, opaqueAlphaLocations);
    } else {
        const bool pixel = code.stage == Stage::Pixel;
        if (previous) {
            compileLog = unlinkableMatrixRegisters(code.glsl, previous->code.glsl, previousStage, pixel);
            if (!compileLog.empty())
                return std::nullopt;
        }
        text = previous ? withInputsOfPreviousStage(code.glsl, previous->code.glsl, previousStage, pixel) : code.glsl;
    }
    text = withCountsOffset(text, code.stage);
    if (code.rasterizerOrdered && hasFragmentInterlock())
        text = withFragmentInterlock(text);
    const std::string from = inputPrefix;
    const std::string to = "S" + std::to_string(previousStage) + "_";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

uint32_t ShaderCore::compile(uint32_t previousStage, const ShaderCore* previous, uint32_t opaqueAlphaLocations)
{
    if (opaqueAlphaLocations != 0) {
        auto it = opaqueAlphaShaders.find(opaqueAlphaLocations);
        if (it != opaqueAlphaShaders.end())
            return it->second;
        opaqueAlphaShaders[opaqueAlphaLocations] = 0;
    } else {
        const uint64_t feeding = previous ? previous->serial : 0;
        if (auto it = glShaders.find(feeding); it != glShaders.end())
            return it->second;
        glShaders[feeding] = 0;
    }
    const std::optional<std::string> text = linkText(previousStage, previous, opaqueAlphaLocations);
    if (!text)
        return 0;
    GLuint s = glCreateShader(stageTypes[uint32_t(code.stage)]);
    const char* source = text->c_str();
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d11gl: generated GLSL does not compile: %s\n", log);
        compileLog = log;
        glDeleteShader(s);
        return 0;
    }
    if (opaqueAlphaLocations != 0)
        opaqueAlphaShaders[opaqueAlphaLocations] = s;
    else
        glShaders[previous ? previous->serial : 0] = s;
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
        a.size = GL_BGRA; // B8G8R8X8: OpenGL swizzles BGRA vertex data itself; the shader replaces w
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
    // Checked against the creating shader as Direct3D 11 does; draws match
    // the elements again against whichever vertex shader they bind. Only the
    // vertex and instance ids come from elsewhere: an SV_Position input is an
    // element like any other.
    for (const SignatureElement& input : code->inputs) {
        if (input.systemValue != 0)
            continue;
        bool found = false;
        for (UINT i = 0; i < count && !found; ++i)
            found = strcasecmp(elements[i].SemanticName, input.semanticName.c_str()) == 0
                && elements[i].SemanticIndex == input.semanticIndex;
        if (!found) {
            // As Direct3D's debug layer, on debug devices only; callers name
            // the input from the shader's reflection.
            if (flags_ & D3D11_CREATE_DEVICE_DEBUG)
                std::fprintf(stderr, "d3d11gl: CreateInputLayout: the vertex shader reads %s%u, which no element supplies\n",
                    input.semanticName.c_str(), input.semanticIndex);
            return E_INVALIDARG;
        }
    }
    if (!out) // validation only
        return S_FALSE;
    std::vector<InputElement> layoutElements;
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        InputElement element;
        element.semanticName = e.SemanticName;
        element.semanticIndex = e.SemanticIndex;
        vertexFormat(e.Format, element.attribute);
        element.attribute.slot = e.InputSlot;
        element.attribute.offset = offsets[i];
        element.attribute.divisor = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA ? std::max(1u, e.InstanceDataStepRate) : 0;
        element.opaqueAlpha = e.Format == DXGI_FORMAT_B8G8R8X8_UNORM;
        layoutElements.push_back(std::move(element));
    }
    *out = new InputLayout(this, std::move(layoutElements));
    return S_OK;
}

} // namespace d3d11gl
