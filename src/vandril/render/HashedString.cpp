#include "vandril/render/HashedString.h"

#include "vandril/core/Hash.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

HashedString::HashedString(const char* chars, size_t length) {
    if (chars == nullptr) {
        return;
    }
    // murmurHash3_x64_128 takes an int32 count; a longer name would hash as
    // something else entirely, so it is refused rather than silently truncated.
    if (length > size_t(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("HashedString: a name must be shorter than 2^31 characters");
    }
    void* memory = ::operator new(sizeof(Block) + length + 1);
    auto* block = ::new (memory) Block{{1}, 0};
    char* text = charactersOf(block);
    std::memcpy(text, chars, length);
    // The byte behind the characters is always a NUL. When the last given
    // character already is one, that NUL is part of the name (counted in the
    // length and hashed) and this byte is just the block's last.
    text[length] = '\0';
    block->hash = hashString(std::string_view(text, length));
    block_ = block;
    length_ = length;
}

HashedString::HashedString(const HashedString& other) noexcept : block_(other.block_), length_(other.length_) {
    if (block_ != nullptr) {
        block_->references.fetch_add(1, std::memory_order_relaxed);
    }
}

HashedString& HashedString::operator=(const HashedString& other) noexcept {
    if (block_ != other.block_) {
        if (other.block_ != nullptr) {
            other.block_->references.fetch_add(1, std::memory_order_relaxed);
        }
        release();
        block_ = other.block_;
        length_ = other.length_;
    }
    return *this;
}

HashedString& HashedString::operator=(HashedString&& other) noexcept {
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void HashedString::release() noexcept {
    Block* block = std::exchange(block_, nullptr);
    length_ = 0;
    // acq_rel: the thread that frees the block must see every other thread's
    // last use of it, and those uses must not move past their own decrement.
    if (block != nullptr && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        ::operator delete(block);
    }
}

uint64_t HashedString::hash() const noexcept { return block_ != nullptr ? block_->hash : 0; }

std::string_view HashedString::characters() const noexcept {
    if (block_ == nullptr) {
        return std::string_view("", 0);
    }
    return std::string_view(charactersOf(block_), size_t(length_));
}
