// The swap chain: a back-buffer texture the program renders to, shown by
// blitting it into the window's default framebuffer (flipped, since memory
// row 0 is the top row here and the bottom row there) and swapping.

#include "platform/d3d11/internal/Context.h"
#include "platform/d3d11/internal/SwapChain.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace d3d11gl {

namespace {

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
        glBlitNamedFramebuffer(fbo_, 0, 0, 0, GLint(desc_.Width), GLint(desc_.Height), 0, h, w, 0, GL_COLOR_BUFFER_BIT,
            sameSize ? GL_NEAREST : GL_LINEAR);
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
    Ref<Device> device_;
    SDL_Window* window_;
    DXGI_SWAP_CHAIN_DESC1 desc_;
    Ref<ID3D11Texture2D> buffer_;
    GLuint fbo_ = 0;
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
