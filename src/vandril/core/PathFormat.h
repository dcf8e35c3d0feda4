#pragma once
// Lets fmt print std::filesystem::path as the path's own text, unquoted, with
// braces kept literal. fmt's <fmt/std.h> has a quoting formatter of its own:
// never include it next to this header.

#include <filesystem>
#include <fmt/format.h>

template <>
struct fmt::formatter<std::filesystem::path> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const std::filesystem::path& path, FormatContext& ctx) const {
        const std::string text = path.string();
        return fmt::formatter<std::string_view>::format(std::string_view(text), ctx);
    }
};
