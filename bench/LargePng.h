#pragma once
// What the PNG benchmarks share: the large RGB PNG they open and libpng's
// own decode of it, the baseline an open is set against.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// The colour of the large image's central square (and of the small launch image).
constexpr uint32_t kPngColour = 0x20C060;
constexpr uint32_t kLargePngSide = 8192;

inline bool writeRgbPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                        const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// An 8192 x 8192 RGB PNG: gradients with noise in the low bits (which deflate
// halves, about as it does a photograph) around a square of kPngColour,
// a quarter of the side wide, at its centre.
inline bool writeLargePng(const std::filesystem::path& path) {
    constexpr uint32_t side = kLargePngSide;
    std::vector<uint8_t> rgb(size_t(side) * side * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* texel = &rgb[(size_t(y) * side + x) * 3];
            if (x >= 3 * side / 8 && x < 5 * side / 8 && y >= 3 * side / 8 && y < 5 * side / 8) {
                texel[0] = uint8_t(kPngColour >> 16);
                texel[1] = uint8_t(kPngColour >> 8);
                texel[2] = uint8_t(kPngColour);
                continue;
            }
            noise = noise * 1664525u + 1013904223u;
            texel[0] = uint8_t((x >> 5) + (noise >> 29));
            texel[1] = uint8_t((y >> 5) + (noise >> 26 & 7));
            texel[2] = uint8_t(((x + y) >> 6) + (noise >> 23 & 7));
        }
    }
    return writeRgbPng(path, side, side, rgb);
}

// The bare decode: libpng's simplified reader into one RGB buffer.
inline void decodeWithLibpng(benchmark::State& state, const std::filesystem::path& png) {
    if (png.empty()) {
        state.SkipWithError("the PNG was not written");
        return;
    }
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, png.c_str()) == 0) {
            state.SkipWithError("libpng did not read the header");
            return;
        }
        image.format = PNG_FORMAT_RGB;
        auto pixels = std::make_unique_for_overwrite<uint8_t[]>(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) == 0) {
            state.SkipWithError("libpng did not decode the image");
            return;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
}
