#pragma once
// A binding of the render kernel with its dirty flag: the flag tells the back
// end what to apply before the next draw. It stays set until the back end
// applied the binding (and may clear it then) or the frame ends.

#include <memory>
#include <utility>

template <typename T>
struct DirtyValue {
    // Stores a plain value; dirty only when it differs in any field.
    void set(const T& newValue) {
        if (!(newValue == value)) {
            value = newValue;
            dirty = true;
        }
    }
    void clean() { dirty = false; }

    T value{};
    bool dirty = false;
};

// Object bindings are always marked when an object is assigned, also the one
// already held: the caller asks for that object to be (re)applied.
template <typename Object>
struct DirtyValue<std::shared_ptr<Object>> {
    // Binds `object` (dirty); a null object resets.
    void set(std::shared_ptr<Object> object) {
        if (!object) {
            reset();
            return;
        }
        value = std::move(object);
        dirty = true;
    }
    // Empties the binding; dirty only when it held an object.
    void reset() {
        if (value) {
            value.reset();
            dirty = true;
        }
    }
    void clean() { dirty = false; }

    std::shared_ptr<Object> value;
    bool dirty = false;
};
