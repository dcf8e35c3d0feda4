#pragma once
// Swap chains on the program's SDL window.

#include "platform/d3d11/dxgi.h"

namespace d3d11gl {

// `window` is an SDL_Window* or null for the program's one OpenGL window;
// the device must have been created while that window existed (its OpenGL
// context belongs to the window).
HRESULT createSwapChain(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc, IDXGISwapChain1** out);

} // namespace d3d11gl
