// The DXGI factory and its adapters: the machine's adapter list from the
// platform adapter source (the same list the core services show), or the
// software rasteriser alone when that list cannot be read.

#include "platform/d3d11/dxgi.h"
#include "platform/d3d11/internal/ComObject.h"
#include "platform/d3d11/internal/SwapChain.h"
#include "platform/pcidevices/AdapterSource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace d3d11gl {

namespace {

inline constexpr UINT adapterFlagSoftware = 2;

std::wstring widen(const std::string& utf8)
{
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) {
            cp = c & (0x3F >> extra);
            for (size_t k = 1; k <= extra; ++k)
                cp = (cp << 6) | (i + k < utf8.size() ? (static_cast<unsigned char>(utf8[i + k]) & 0x3F) : 0);
        }
        out += wchar_t(cp);
        i += extra + 1;
    }
    return out;
}

class Adapter final : public ComObject<IDXGIAdapter1> {
public:
    Adapter(platform::AdapterDescription description, UINT index) : description_(std::move(description)), index_(index) {}

    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = {};
        std::wstring text = widen(description_.description);
        size_t n = std::min<size_t>(text.size(), 127);
        std::copy_n(text.begin(), n, desc->Description);
        desc->VendorId = description_.vendorId;
        desc->DeviceId = description_.deviceId;
        desc->AdapterLuid = {index_ + 1, 0};
        desc->Flags = description_.vendorId == 0 ? adapterFlagSoftware : 0;
        return S_OK;
    }

private:
    platform::AdapterDescription description_;
    UINT index_;
};

class Factory final : public ComObject<IDXGIFactory2> {
public:
    Factory()
    {
        std::optional<platform::AdapterSlots> slots = platform::makePciAdapterSource()->enumerate();
        if (slots && !slots->empty()) {
            for (auto& slot : *slots)
                adapters_.push_back(slot.value_or(platform::AdapterDescription{}));
        } else {
            adapters_.push_back({platform::softwareAdapterDescription, 0, 0});
        }
    }

    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override
    {
        if (!adapter)
            return E_INVALIDARG;
        *adapter = nullptr;
        if (index >= adapters_.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new Adapter(adapters_[index], index);
        return S_OK;
    }

    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) override
    {
        if (!desc || !swapChain)
            return E_INVALIDARG;
        DXGI_SWAP_CHAIN_DESC1 d1{desc->BufferDesc.Width, desc->BufferDesc.Height, desc->BufferDesc.Format, FALSE,
            desc->SampleDesc, desc->BufferUsage, desc->BufferCount, DXGI_SCALING_STRETCH, desc->SwapEffect,
            DXGI_ALPHA_MODE_IGNORE, desc->Flags};
        IDXGISwapChain1* chain = nullptr;
        HRESULT hr = createSwapChain(device, desc->OutputWindow, d1, &chain);
        *swapChain = chain;
        return hr;
    }

    HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*, IDXGISwapChain1** swapChain) override
    {
        if (!desc || !swapChain)
            return E_INVALIDARG;
        return createSwapChain(device, window, *desc, swapChain);
    }

private:
    std::vector<platform::AdapterDescription> adapters_;
};

} // namespace

} // namespace d3d11gl

HRESULT CreateDXGIFactory1(REFIID riid, void** factory)
{
    if (!factory)
        return E_INVALIDARG;
    *factory = nullptr;
    auto* f = new d3d11gl::Factory;
    HRESULT hr = f->QueryInterface(riid, factory);
    f->Release();
    return hr;
}
