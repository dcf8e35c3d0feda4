#pragma once
// The kernel's cache of vertex layouts: equal element arrays share one
// layout, so one input layout serves every mesh of that shape. Entries are
// found by a 32-bit hash of the element fields and confirmed by comparing the
// arrays, so two different arrays whose hashes collide get layouts of their
// own. Layouts stay until the cache goes. Main thread only.

#include "vandril/render/GpuResources.h"
#include "vandril/render/ResourceDescs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// MurmurHash3_x86_32 of `length` bytes.
uint32_t murmurHash3_x86_32(const void* data, size_t length, uint32_t seed);

// The hash of an element array: MurmurHash3_x86_32 (seed 54321) over 12 bytes
// per element (semantic, format, two zero bytes, slot, offset), built from the
// fields so the padding that copies do not keep never takes part.
uint32_t vertexElementsHash(std::span<const VertexElement> elements);

class VertexLayoutCache {
public:
    using MakeLayout = std::function<std::shared_ptr<VertexLayout>(std::span<const VertexElement>)>;

    // The layout of an equal array made before, else a new one from `make`.
    std::shared_ptr<VertexLayout> get(std::span<const VertexElement> elements, const MakeLayout& make);
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t hash;
        std::vector<VertexElement> elements;
        std::shared_ptr<VertexLayout> layout;
    };
    // Ascending by hash; entries of one hash in creation order.
    std::vector<Entry> entries_;
};
