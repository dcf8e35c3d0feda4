#pragma once
// The render kernel's keyed binding tables: entries of {key, bound object,
// dirty flag} kept sorted by the key's 64-bit hash (unsigned), each hash at
// most once. Keys are shader binding keys (sorted by their name's hash, an
// empty name counting as 0, the index taking part for constant buffers only)
// or raw name hashes.
//
// Emptying a table keeps its capacity, so binding allocates nothing once the
// tables have grown to a frame's needs.

#include "vandril/render/DirtyValue.h"
#include "vandril/render/Shader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

inline uint64_t bindingKeyHash(const Shader::ShaderKey& key) { return key.name.hash(); }
inline uint64_t bindingKeyHash(uint64_t hash) { return hash; }

// The place of a key in its table. Constant buffers of one name may be
// separate buffers of a program (stages that declare the name with members
// of their own), so their index takes part; for every other key the name's
// hash alone decides.
template <typename Key>
std::pair<uint64_t, int32_t> bindingKeyOrder(const Key& key) {
    return {bindingKeyHash(key), 0};
}
inline std::pair<uint64_t, int32_t> bindingKeyOrder(const Shader::ConstantBufferKey& key) {
    return {key.name.hash(), key.index};
}

template <typename Key, typename Object>
class BindingTable {
public:
    struct Entry {
        Key key;
        DirtyValue<std::shared_ptr<Object>> binding;
    };

    // Finds the entry of `key`'s hash, or inserts one (a copy of the key, no
    // object, dirty) at its sorted place, marking the entries it moves up
    // dirty; then binds `object` to it (dirty). A table at capacity doubles it
    // (one entry for the first).
    Entry& bind(const Key& key, std::shared_ptr<Object> object) {
        Entry& entry = findOrInsert(key);
        entry.binding.set(std::move(object));
        return entry;
    }

    Entry& findOrInsert(const Key& key) {
        const auto order = bindingKeyOrder(key);
        auto it = std::lower_bound(entries_.begin(), entries_.end(), order,
                                   [](const Entry& e, const auto& o) { return bindingKeyOrder(e.key) < o; });
        if (it != entries_.end() && bindingKeyOrder(it->key) == order) {
            return *it;
        }
        if (entries_.size() == entries_.capacity()) {
            const auto offset = it - entries_.begin();
            entries_.reserve(std::max<size_t>(1, entries_.size() * 2));
            it = entries_.begin() + offset;
        }
        it = entries_.insert(it, Entry{key, {}});
        it->binding.dirty = true;
        for (auto moved = it + 1; moved != entries_.end(); ++moved) {
            moved->binding.dirty = true;
        }
        return *it;
    }

    // The entry of `key`'s hash, or null.
    const Entry* find(const Key& key) const {
        const auto order = bindingKeyOrder(key);
        auto it = std::lower_bound(entries_.begin(), entries_.end(), order,
                                   [](const Entry& e, const auto& o) { return bindingKeyOrder(e.key) < o; });
        return it != entries_.end() && bindingKeyOrder(it->key) == order ? &*it : nullptr;
    }

    bool anyDirty() const {
        return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.binding.dirty; });
    }

    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    size_t capacity() const { return entries_.capacity(); }
    bool empty() const { return entries_.empty(); }
    Entry& operator[](size_t i) { return entries_[i]; }
    const Entry& operator[](size_t i) const { return entries_[i]; }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};
