#pragma once
// The rendering layer's sorted map from a 64-bit name hash to a value: one
// contiguous array of {hash, value} entries in ascending unsigned hash order,
// each hash at most once. Lookups are a lower-bound binary search; inserting
// and erasing shift the later entries. Small tables searched every draw stay
// in one cache-friendly block this way.
//
// Pointers and references to entries are invalidated by any insertion or erasure.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

template <typename Value>
class VectorMap {
public:
    struct Entry {
        uint64_t hash = 0;
        Value value{};
    };
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // The value stored under `hash`, or null.
    Value* find(uint64_t hash) {
        auto it = lowerBound(hash);
        return it != entries_.end() && it->hash == hash ? &it->value : nullptr;
    }
    const Value* find(uint64_t hash) const { return const_cast<VectorMap*>(this)->find(hash); }

    // The entry of `hash`, inserted with a default value at its sorted place
    // when absent. `inserted` tells which; an existing entry is left unchanged.
    struct FindOrInsertResult {
        Value& value;
        bool inserted;
    };
    FindOrInsertResult findOrInsert(uint64_t hash) {
        auto it = lowerBound(hash);
        if (it != entries_.end() && it->hash == hash) {
            return {it->value, false};
        }
        // A full array grows to twice its entry count (one entry when empty).
        if (entries_.size() == entries_.capacity()) {
            const size_t offset = size_t(it - entries_.begin());
            entries_.reserve(std::max<size_t>(1, entries_.size() * 2));
            it = entries_.begin() + ptrdiff_t(offset);
        }
        it = entries_.insert(it, Entry{hash, Value{}});
        return {it->value, true};
    }

    // Removes the entry of `hash`; false when there is none.
    bool erase(uint64_t hash) {
        auto it = lowerBound(hash);
        if (it == entries_.end() || it->hash != hash) {
            return false;
        }
        entries_.erase(it);
        return true;
    }
    // Removes one entry, shifting the later ones down; returns the entry now in its place.
    iterator erase(const_iterator position) { return entries_.erase(position); }

    void clear() { entries_.clear(); }

    size_t size() const { return entries_.size(); }
    size_t capacity() const { return entries_.capacity(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::span<const Entry> entries() const { return entries_; }

private:
    iterator lowerBound(uint64_t hash) {
        return std::lower_bound(entries_.begin(), entries_.end(), hash,
                                [](const Entry& entry, uint64_t h) { return entry.hash < h; });
    }

    std::vector<Entry> entries_;
};
