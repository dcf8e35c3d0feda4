#pragma once
// What the EXR benchmarks share: the RGBA half image they write and the
// OpenEXR library's own read of it, the baseline an engine read is set against.

#include <OpenEXR/ImfArray.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <benchmark/benchmark.h>

#include <string>

// Writes a width x height RGBA half image of smooth gradients with some
// detail, so that every codec has work to do.
inline void writeGradientExr(const std::string& path, int width, int height, Imf::Compression compression) {
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width), v = float(y) / float(height);
            pixels[y][x] = Imf::Rgba(u, v, 0.5f * (u + v) + 0.01f * float((x * 7 + y * 13) % 17), 1.0f);
        }
    }
    Imf::RgbaOutputFile file(path.c_str(), width, height, Imf::WRITE_RGBA, 1, Imath::V2f(0, 0), 1,
                             Imf::INCREASING_Y, compression);
    file.setFrameBuffer(&pixels[0][0], 1, width);
    file.writePixels(height);
}

// Reads a file written by writeGradientExr (its data window starts at 0, 0)
// through RgbaInputFile into a frame buffer, on the library's global thread
// count.
inline void readExrWithLibrary(const std::string& path) {
    Imf::RgbaInputFile file(path.c_str());
    const Imath::Box2i window = file.dataWindow();
    const int width = window.max.x - window.min.x + 1;
    Imf::Array2D<Imf::Rgba> pixels(window.max.y - window.min.y + 1, width);
    file.setFrameBuffer(&pixels[0][0], 1, size_t(width));
    file.readPixels(window.min.y, window.max.y);
    benchmark::DoNotOptimize(&pixels[0][0]);
}
