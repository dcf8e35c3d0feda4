#pragma once
// The rendering layer's name type: an immutable, reference-counted string whose
// 64-bit hash is computed once when it is made, so that binding keys and sorted
// tables compare one word. Copies share one heap block and never allocate.
//
// Threads: names may be copied and released on any thread; the block's
// reference count is the only shared mutable word and is changed atomically.
// One handle is not itself safe for concurrent assignment.
//
// The graphics plug-in builds and releases these blocks too, so the layout of
// the handle ({block, length}) and of the block ({count, hash, characters, NUL})
// is shared by both sides.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>

class HashedString {
public:
    // The empty name: no block, hash 0, no characters.
    constexpr HashedString() noexcept = default;

    // Copies `length` characters and hashes exactly them. A null `chars` gives
    // the empty name whatever the length; a zero length with a non-null pointer
    // gives a name with no characters whose hash is that of zero bytes.
    // Throws std::length_error from 2^31 characters on: the hash counts in int32.
    HashedString(const char* chars, size_t length);
    explicit HashedString(std::string_view text) : HashedString(text.data(), text.size()) {}

    HashedString(const HashedString& other) noexcept;
    HashedString(HashedString&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), length_(std::exchange(other.length_, 0)) {}
    HashedString& operator=(const HashedString& other) noexcept;
    HashedString& operator=(HashedString&& other) noexcept;
    ~HashedString() { release(); }

    // Drops this handle's reference (freeing the block with the last one) and
    // leaves the handle empty.
    void release() noexcept;

    uint64_t hash() const noexcept;

    // The characters given at construction, NUL-terminated behind the view so
    // that data() can go to C-string interfaces. Empty (over "") for the empty name.
    std::string_view characters() const noexcept;

    bool empty() const noexcept { return block_ == nullptr; }

private:
    struct Block {
        std::atomic<int32_t> references;
        uint64_t hash;
        // The characters and a NUL follow the header in the same allocation.
    };

    static char* charactersOf(Block* block) noexcept { return reinterpret_cast<char*>(block + 1); }

    Block* block_ = nullptr;
    uint64_t length_ = 0;
};

// Formats the characters up to the first NUL; the empty name writes nothing.
template <>
struct fmt::formatter<HashedString> : fmt::formatter<std::string_view> {
    auto format(const HashedString& name, fmt::format_context& ctx) const {
        std::string_view text = name.characters();
        text = text.substr(0, text.find('\0'));
        return fmt::formatter<std::string_view>::format(text, ctx);
    }
};
