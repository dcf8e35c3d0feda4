#pragma once
// Signals with connection handles: every connected callback runs at once, in
// connection order, on the emitting thread. A ConnectionRef disconnects when it
// is destroyed and may safely outlive its signal.
//
// Thread use: all operations on one signal and its connections come from one
// thread at a time; only the shared/weak counts of the ring head are atomic.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Lib {

template <typename Result>
struct CollectorDefault {};

// The part of a link that connections see, so that ConnectionRef need not be a template.
class ProtoSignalLink {
public:
    virtual ~ProtoSignalLink() = default;
    // Called on the ring head: removes the given link from the ring; false when
    // the link is not (or no longer) in it.
    virtual bool removeSibling(ProtoSignalLink* link) = 0;
};

// Owns one connection. Moved, never copied; destroying or move-assigning over it disconnects.
class ConnectionRef {
public:
    ConnectionRef() = default;
    ConnectionRef(ProtoSignalLink* link, std::weak_ptr<ProtoSignalLink> head)
        : link_(link), head_(std::move(head)) {}
    ConnectionRef(const ConnectionRef&) = delete;
    ConnectionRef& operator=(const ConnectionRef&) = delete;
    ConnectionRef(ConnectionRef&& other) noexcept
        : link_(std::exchange(other.link_, nullptr)), head_(std::move(other.head_)) {}
    ConnectionRef& operator=(ConnectionRef&& other) noexcept;
    ~ConnectionRef() { disconnect(); }

    // True when a link was found in a still existing signal and removed.
    bool disconnect();

private:
    ProtoSignalLink* link_ = nullptr;
    std::weak_ptr<ProtoSignalLink> head_;
};

template <typename Signature, typename Collector = CollectorDefault<void>>
class ProtoSignal;

// Links live in a circular doubly linked ring that starts and ends at a head
// link with no callback. Each link counts its references: one for the ring and
// one for each emission standing on it.
//
// A disconnected link that an emission still pins stays in the ring, marked
// removed, until the emission leaves it; only then is it spliced out and freed.
// That keeps the ring's pointers valid for the emission whatever its callbacks
// disconnect, and keeps the running callback alive until it returns.
template <typename... Args, typename Collector>
class ProtoSignal<void(Args...), Collector> {
public:
    using CallbackFunction = std::function<void(Args...)>;

    ProtoSignal() = default;
    explicit ProtoSignal(const CallbackFunction& callback) {
        if (callback) {
            ensureRing();
            ring_->function = callback;
        }
    }
    ProtoSignal(const ProtoSignal&) = delete;
    ProtoSignal& operator=(const ProtoSignal&) = delete;
    ProtoSignal(ProtoSignal&& other) noexcept = default;
    ProtoSignal& operator=(ProtoSignal&& other) noexcept {
        if (this != &other) {
            destroyRing();
            ring_ = std::move(other.ring_);
        }
        return *this;
    }
    ~ProtoSignal() { destroyRing(); }

    template <typename T>
    ConnectionRef connect(T* object, void (T::*method)(Args...)) {
        return connectFunction([object, method](Args... args) { (object->*method)(args...); });
    }
    template <typename T>
    ConnectionRef connect(const T* object, void (T::*method)(Args...) const) {
        return connectFunction([object, method](Args... args) { (object->*method)(args...); });
    }

    void emit(Args... args) const {
        if (!ring_) {
            return;
        }
        SignalLink* link = ring_.get();
        link->incref();
        do {
            if (link->enabled && !link->blocked && !link->removed && link->function) {
                link->function(args...);
            }
            SignalLink* next = link->next;
            next->incref();
            link->decref();
            link = next;
        } while (link != ring_.get());
        link->decref();
    }

private:
    struct SignalLink final : ProtoSignalLink {
        bool enabled = true;
        bool blocked = false;
        bool removed = false;
        SignalLink* next = nullptr;
        SignalLink* prev = nullptr;
        CallbackFunction function;
        int32_t refCount = 1;

        explicit SignalLink(CallbackFunction callback) : function(std::move(callback)) {}

        void incref() { ++refCount; }
        // The head is owned by the shared pointer and never freed through its count.
        void decref() {
            if (--refCount == 0) {
                next->prev = prev;
                prev->next = next;
                delete this;
            }
        }
        // Drops the ring's reference; the callback stays until the link is freed,
        // so a callback that disconnects itself finishes its call.
        void unlink() {
            removed = true;
            decref();
        }
        bool removeSibling(ProtoSignalLink* target) override {
            for (SignalLink* link = next; link != this; link = link->next) {
                if (link == target && !link->removed) {
                    link->unlink();
                    return true;
                }
            }
            return false;
        }
    };

    void ensureRing() {
        if (!ring_) {
            ring_ = std::make_shared<SignalLink>(CallbackFunction());
            ring_->incref();
            ring_->next = ring_.get();
            ring_->prev = ring_.get();
        }
    }

    ConnectionRef connectFunction(CallbackFunction callback) {
        ensureRing();
        auto* link = new SignalLink(std::move(callback));
        SignalLink* head = ring_.get();
        link->prev = head->prev;
        link->next = head;
        head->prev->next = link;
        head->prev = link;
        return ConnectionRef(link, std::weak_ptr<ProtoSignalLink>(ring_));
    }

    void destroyRing() {
        if (!ring_) {
            return;
        }
        SignalLink* head = ring_.get();
        while (head->next != head) {
            SignalLink* first = head->next;
            if (first->removed) {
                // Only reachable if a signal dies inside its own emission, which callers must not do.
                break;
            }
            first->unlink();
        }
        head->refCount -= 2;
        ring_.reset();
    }

    std::shared_ptr<SignalLink> ring_;
};

template <typename Signature>
using Signal = ProtoSignal<Signature, CollectorDefault<void>>;

} // namespace Lib

using ConnectionRef = Lib::ConnectionRef;

// Helpers for owners that keep several connections.
ConnectionRef& pushConnectionRef(std::vector<ConnectionRef>& refs, ConnectionRef&& ref);
void destroyConnectionRefVector(std::vector<ConnectionRef>& refs);
void tidyConnectionRefVector(std::vector<ConnectionRef>& refs);

// The same for connections paired with an 8-byte value (a key or an id).
using KeyedConnectionRef = std::pair<ConnectionRef, uint64_t>;
KeyedConnectionRef& pushConnectionRef(std::vector<KeyedConnectionRef>& refs, KeyedConnectionRef&& ref);
void destroyConnectionRefVector(std::vector<KeyedConnectionRef>& refs);
void tidyConnectionRefVector(std::vector<KeyedConnectionRef>& refs);
