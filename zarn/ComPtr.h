#pragma once
// An owned reference to a Direct3D 11 or DXGI interface: released when the
// holder goes or is reset.

#include "platform/d3d11/d3d11.h"

#include <string_view>
#include <utility>

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.pointer, nullptr));
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

    // Releases the held reference and takes `owned` without adding one.
    void reset(T* owned = nullptr) {
        if (pointer != nullptr) {
            pointer->Release();
        }
        pointer = owned;
    }
    // Releases the held reference; for creation calls that write a new one.
    T** put() {
        reset();
        return &pointer;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

private:
    T* pointer = nullptr;
};

// Names a device child for debugging tools (its length and characters, no
// terminator), as the debug layer reads it.
inline void setDebugObjectName(ID3D11DeviceChild* child, std::string_view name) {
    if (child != nullptr) {
        child->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(name.size()), name.data());
    }
}
