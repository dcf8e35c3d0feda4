#pragma once
// The handful of Windows base types, result codes and the COM root interface
// that the Direct3D 11 declarations of this layer are written in. Only what
// the back end and the layer itself use is declared.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

using BYTE = uint8_t;
using UINT8 = uint8_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using UINT64 = uint64_t;
using SIZE_T = size_t;
using UINT_PTR = uintptr_t;
using BOOL = int32_t;
using FLOAT = float;
using WCHAR = wchar_t;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;
using LPCVOID = const void*;
using LPVOID = void*;
using HRESULT = int32_t;

// Stands for "the program's window": an SDL_Window* on this machine, or null
// for the one SDL window the program has (see CreateSwapChain).
using HWND = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const GUID&;
using REFGUID = const GUID&;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

// Every interface carries its id as `iid` and names the interface it extends
// as `Parent`, so that QueryInterface can walk the chain.
struct IUnknown {
    static constexpr IID iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Parent = void;

    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

#define __uuidof(T) (T::iid)
#define IID_PPV_ARGS(pp) __uuidof(std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>), reinterpret_cast<void**>(pp)

inline constexpr IID IID_IUnknown = IUnknown::iid;
