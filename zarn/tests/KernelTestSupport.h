#pragma once
// What the kernel's tests share: a RenderKernelZARN on the shared context with
// plain default states (no culling, no depth test), shaders compiled from
// HLSL texts through the kernel, small textures and quads, and the back
// buffer's pixels.

#include "zarn/RenderKernelZARN.h"
#include "zarn/tests/RecordingDeviceContext.h"
#include "zarn/tests/ZarnTestSupport.h"

#include "hostimg/UniqueTexture.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zarn_test {

// HLSL stage texts of one program; empty texts are absent stages.
struct StageTexts {
    std::string vertex, hull, domain, geometry, pixel;
};

// A vertex stage passing position and texture coordinate of a QuadVertex on
// (SV_Position, TEXCOORD0).
extern const char* const kQuadVertexShader;

// Position (float3) and texture coordinate (float2) of one vertex.
struct QuadVertex {
    float x, y, z, u, v;
};

class KernelTest : public ZarnTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Made through the kernel and completed by a frame start (begin and end);
    // a compile message fails the test unless `failureExpected`.
    std::shared_ptr<Shader> makeShader(const StageTexts& texts, bool failureExpected = false);
    // RGBA8 2D texture from 0xAABBGGRR words, or a cube of six 1x1 faces.
    std::shared_ptr<Texture> makeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels);
    std::shared_ptr<Texture> makeCube(uint32_t texel);
    std::shared_ptr<Sampler> pointSampler();
    // Two triangles from (x0, y0) to (x1, y1) in clip space, uv 0..1.
    std::shared_ptr<VertexBuffer> quad(float x0, float y0, float x1, float y1);
    std::shared_ptr<VertexLayout> quadLayout();
    std::shared_ptr<ConstantBuffer> constantBuffer(std::string_view name, const std::vector<float>& values);
    // The back buffer as 0xAABBGGRR words, 128 x 96, top row first.
    std::vector<uint32_t> backBuffer();
    // Draws a quad over the whole target with what is bound, ends the frame,
    // reads the back buffer and presents it.
    std::vector<uint32_t> drawScreenAndReadBack();
    uint32_t pixel(const std::vector<uint32_t>& image, int x, int y) const { return image[size_t(y) * 128 + x]; }

    std::unique_ptr<RenderKernelZARN> kernel;
};

// RGBA8 word from four bytes.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Opaque green.
constexpr uint32_t kGreen = rgba(0, 255, 0, 255);
// The texel of the one-texel textures that drawn programs sample and whose
// expected pixels are computed from it.
constexpr uint32_t kTexel = rgba(40, 200, 120, 255);

// Whether each byte of two 0xAABBGGRR words differs by at most 1.
inline bool closeTo(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1) {
            return false;
        }
    }
    return true;
}

} // namespace zarn_test
