// The swap chain: a back-buffer texture the program renders to, shown by
// copying it into the window's default framebuffer (flipped, since memory
// row 0 is the top row here and the bottom row there) and swapping.

#include "platform/d3d11/internal/Context.h"
#include "platform/d3d11/internal/ProgramCache.h"
#include "platform/d3d11/internal/ShaderCode.h"
#include "platform/d3d11/internal/SwapChain.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace d3d11gl {

namespace {

// The flipped copy as a draw of one triangle over the window that fetches
// each pixel's texel from the mirrored row. Mesa's llvmpipe makes a flipping
// blit a draw of shaders of its own, which no run keeps: the three compiles
// they took held the first picture of every start back (about 0.1 s on two
// cores), while the compiled forms of this program are kept in the driver's
// shader cache from one start to the next.
constexpr const char* kFlipVertex = R"(#version 450 core
void main()
{
    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kFlipFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2DArray backBuffer;
layout(location = 0) out vec4 colour;
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    colour = texelFetch(backBuffer, ivec3(texel.x, textureSize(backBuffer, 0).y - 1 - texel.y, 0), 0);
}
)";

GLuint compileStage(GLenum stage, const char* text)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The flip program linked from its text, or 0 when the driver takes it not.
GLuint linkFlipProgram()
{
    GLuint vertex = compileStage(GL_VERTEX_SHADER, kFlipVertex);
    GLuint fragment = compileStage(GL_FRAGMENT_SHADER, kFlipFragment);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        markRetrievable(program);
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// The flip program, kept between runs like the draws' programs
// (ProgramCache.h): the first present of a start then compiles no GLSL.
GLuint makeFlipProgram()
{
    const std::optional<std::filesystem::path> folder = programCacheFolder();
    const ProgramStageText stages[] = {{uint32_t(Stage::Vertex), kFlipVertex}, {uint32_t(Stage::Pixel), kFlipFragment}};
    if (folder)
        if (GLuint program = loadCachedProgram(*folder, stages))
            return program;
    GLuint program = linkFlipProgram();
    if (program && folder)
        storeCachedProgram(*folder, program, stages);
    return program;
}

// Formats whose stored values a draw copies as exactly as a blit: eight-bit
// unsigned normalized values without sRGB decoding, fetched as n / 255 and
// written back as n.
bool flipsByDraw(DXGI_FORMAT f)
{
    return f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_B8G8R8A8_UNORM;
}

class SwapChain final : public ComObject<IDXGISwapChain1> {
public:
    SwapChain(Device* device, SDL_Window* window, const DXGI_SWAP_CHAIN_DESC1& desc)
        : device_(retain(device)), window_(window), desc_(desc)
    {
    }

    ~SwapChain() override
    {
        if (fbo_) {
            GLuint fbo = fbo_;
            device_->deleteLater([fbo] { glDeleteFramebuffers(1, &fbo); });
        }
        if (flipProgram_ || flipVertexArray_) {
            GLuint program = flipProgram_;
            GLuint vertexArray = flipVertexArray_;
            device_->deleteLater([program, vertexArray] {
                glDeleteProgram(program);
                glDeleteVertexArrays(1, &vertexArray);
            });
        }
    }

    HRESULT createBuffer()
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (desc_.Width == 0)
            desc_.Width = UINT(std::max(w, 1));
        if (desc_.Height == 0)
            desc_.Height = UINT(std::max(h, 1));
        D3D11_TEXTURE2D_DESC td{desc_.Width, desc_.Height, 1, 1, desc_.Format, {1, 0}, D3D11_USAGE_DEFAULT,
            D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ID3D11Texture2D* texture = nullptr;
        HRESULT hr = device_->CreateTexture2D(&td, nullptr, &texture);
        if (FAILED(hr))
            return hr;
        buffer_ = Ref<ID3D11Texture2D>(texture, false);
        return S_OK;
    }

    HRESULT Present(UINT syncInterval, UINT) override
    {
        if (!buffer_ || !device_->makeCurrent())
            return DXGI_ERROR_INVALID_CALL;
        device_->flushPending();
        TextureCore* t = textureOf(buffer_.get());
        t->realiseStorage(device_.get());
        if (!fbo_)
            glCreateFramebuffers(1, &fbo_);
        glNamedFramebufferTextureLayer(fbo_, GL_COLOR_ATTACHMENT0, t->gl, 0, 0);
        glNamedFramebufferReadBuffer(fbo_, GL_COLOR_ATTACHMENT0);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        // The blit copies stored values: no sRGB encoding on the way, and
        // clears and draws of the next frame set their own scissor.
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        bool sameSize = UINT(w) == desc_.Width && UINT(h) == desc_.Height;
        if (!sameSize || !flipsByDraw(desc_.Format) || !drawFlipped(t->gl, w, h))
            glBlitNamedFramebuffer(fbo_, 0, 0, 0, GLint(desc_.Width), GLint(desc_.Height), 0, h, w, 0,
                GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        glEnable(GL_FRAMEBUFFER_SRGB);
        device_->gl().swapBuffers(int(syncInterval));
        return S_OK;
    }

    HRESULT GetBuffer(UINT index, REFIID riid, void** surface) override
    {
        if (!surface)
            return E_INVALIDARG;
        *surface = nullptr;
        if (index != 0 || !buffer_)
            return DXGI_ERROR_INVALID_CALL;
        return buffer_->QueryInterface(riid, surface);
    }

    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = {};
        desc->BufferDesc = {desc_.Width, desc_.Height, {60, 1}, desc_.Format, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
            DXGI_MODE_SCALING_UNSPECIFIED};
        desc->SampleDesc = desc_.SampleDesc;
        desc->BufferUsage = desc_.BufferUsage;
        desc->BufferCount = desc_.BufferCount;
        desc->OutputWindow = window_;
        desc->Windowed = TRUE;
        desc->SwapEffect = desc_.SwapEffect;
        desc->Flags = desc_.Flags;
        return S_OK;
    }

    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = desc_;
        return S_OK;
    }

    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override
    {
        // As in DXGI, every reference to the old back buffer must be gone.
        if (buffer_ && static_cast<Texture2D*>(buffer_.get())->refCount() > 1)
            return DXGI_ERROR_INVALID_CALL;
        DXGI_SWAP_CHAIN_DESC1 previous = desc_;
        if (count)
            desc_.BufferCount = count;
        if (format != DXGI_FORMAT_UNKNOWN)
            desc_.Format = format;
        desc_.Width = width;
        desc_.Height = height;
        desc_.Flags = flags;
        Ref<ID3D11Texture2D> old = std::move(buffer_);
        HRESULT hr = createBuffer();
        if (FAILED(hr)) {
            desc_ = previous;
            buffer_ = std::move(old);
        }
        return hr;
    }

private:
    // Draws layer 0 of the back buffer `texture` (a 2D array, as every 2D
    // texture of the layer) flipped into the bound default
    // framebuffer of w x h pixels; false when the flip program is not
    // available. The draw's own state is set here; the context's draws and
    // clears set theirs, and the viewport it changes is put back.
    bool drawFlipped(GLuint texture, int w, int h)
    {
        if (!flipProgramTried_) {
            flipProgramTried_ = true;
            flipProgram_ = makeFlipProgram();
            if (flipProgram_)
                glCreateVertexArrays(1, &flipVertexArray_);
        }
        if (!flipProgram_)
            return false;
        GLfloat viewport[4] = {};
        glGetFloati_v(GL_VIEWPORT, 0, viewport);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDisable(GL_RASTERIZER_DISCARD);
        for (uint32_t plane = 0; plane < maxClipDistances; ++plane)
            glDisable(GL_CLIP_DISTANCE0 + plane);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glViewportIndexedf(0, 0.0f, 0.0f, GLfloat(w), GLfloat(h));
        glUseProgram(flipProgram_);
        glBindVertexArray(flipVertexArray_);
        glBindTextureUnit(0, texture);
        glBindSampler(0, 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glViewportIndexedf(0, viewport[0], viewport[1], viewport[2], viewport[3]);
        return true;
    }

    Ref<Device> device_;
    SDL_Window* window_;
    DXGI_SWAP_CHAIN_DESC1 desc_;
    Ref<ID3D11Texture2D> buffer_;
    GLuint fbo_ = 0;
    bool flipProgramTried_ = false;
    GLuint flipProgram_ = 0;
    GLuint flipVertexArray_ = 0;
};

bool presentableFormat(DXGI_FORMAT f)
{
    return f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || f == DXGI_FORMAT_B8G8R8A8_UNORM
        || f == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB || f == DXGI_FORMAT_R10G10B10A2_UNORM || f == DXGI_FORMAT_R16G16B16A16_FLOAT;
}

} // namespace

HRESULT createSwapChain(IUnknown* deviceUnknown, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1& desc, IDXGISwapChain1** out)
{
    *out = nullptr;
    ID3D11Device* d3dDevice = nullptr;
    if (!deviceUnknown || FAILED(deviceUnknown->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(&d3dDevice))))
        return E_INVALIDARG;
    Ref<Device> device(static_cast<Device*>(d3dDevice), false);
    if (!presentableFormat(desc.Format) || desc.SampleDesc.Count != 1 || !device->onContextThread())
        return E_INVALIDARG;
    SDL_Window* window = hwnd ? static_cast<SDL_Window*>(hwnd) : findProgramWindow();
    if (!window || device->gl().window() != window)
        return DXGI_ERROR_INVALID_CALL;
    auto* chain = new SwapChain(device.get(), window, desc);
    HRESULT hr = chain->createBuffer();
    if (FAILED(hr)) {
        chain->Release();
        return hr;
    }
    *out = chain;
    return S_OK;
}

} // namespace d3d11gl
