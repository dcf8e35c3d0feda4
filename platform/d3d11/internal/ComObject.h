#pragma once
// Reference counting and QueryInterface for the layer's objects. An object
// answers for its interface and every interface that interface extends
// (walked through each interface's `Parent`), plus what `queryExtra` adds.

#include "platform/d3d11/WinTypes.h"

#include <atomic>

namespace d3d11gl {

template <class Interface>
bool interfaceChainHas(REFIID riid)
{
    if constexpr (std::is_void_v<Interface>) {
        return false;
    } else {
        return Interface::iid == riid || interfaceChainHas<typename Interface::Parent>(riid);
    }
}

template <class Interface>
class ComObject : public Interface {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (interfaceChainHas<Interface>(riid)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        if (void* extra = queryExtra(riid)) {
            *object = extra; // queryExtra added the reference
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override
    {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    ULONG refCount() const { return refs_.load(std::memory_order_relaxed); }

protected:
    // Another interface of the same object or a tear-off; returns it with a
    // reference added, or null.
    virtual void* queryExtra(REFIID) { return nullptr; }

private:
    std::atomic<ULONG> refs_{1};
};

// An owning interface pointer for the layer's own bookkeeping.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p, bool addRef) : p_(p)
    {
        if (p_ && addRef)
            p_->AddRef();
    }
    Ref(const Ref& o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void reset() { *this = Ref(); }

private:
    T* p_ = nullptr;
};

template <class T>
Ref<T> retain(T* p)
{
    return Ref<T>(p, true);
}

} // namespace d3d11gl
