#pragma once
// The file cache's key: a path that compares with "/" and "\" as the same
// separator and a run of separators as one, letter case significant.
// std::filesystem::path on Linux treats "\" as an ordinary character, hence
// this type of our own.

#include <compare>
#include <filesystem>
#include <string>

class FileCacheKey {
public:
    explicit FileCacheKey(const std::filesystem::path& path);

    // The key in normal form: "/" separators, runs collapsed; a leading "/" for a rooted path.
    const std::string& text() const { return text_; }
    bool rooted() const { return !text_.empty() && text_.front() == '/'; }

    bool operator==(const FileCacheKey& other) const { return text_ == other.text_; }
    // Keys without root separator first; then the rest byte by byte, where a
    // separator orders before any other byte and a key that ends first orders first.
    std::strong_ordering operator<=>(const FileCacheKey& other) const;

private:
    // POSIX paths have no root name (no drive or share prefix), so a key is its
    // optional root separator and the rest.
    std::string text_;
};
