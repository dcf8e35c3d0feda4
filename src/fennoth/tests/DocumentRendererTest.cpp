// The document renderer on the recording back end: zoom steps, fit, pan and
// its clamp, the transform, the shader parameters, the GPU objects made by
// initialize, the draws of render and the layout's index size.

#include "fennoth/render/DocumentRenderer.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "fennoth/document/DocumentTexture.h"
#include "vandril/app/ImguiRenderer.h"
#include "vandril/core/Text.h"
#include "vandril/tests/support/ImguiHarness.h"
#include "vandril/tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::makeTexture;

namespace {

class DocumentRendererTest : public testing::Test, public DocumentFixture {
protected:
    DocumentTexture& open(hostimg::UniqueTexture texture, Format format = Format::R8G8B8A8_UNORM) {
        document = std::make_unique<DocumentTexture>(std::move(texture), format, "doc.png",
                                                     Application::instance()->taskManager);
        takeRenderersIn();
        return *document;
    }
    DocumentRenderer& renderer() { return *document->renderer; }
    void setArea(float left, float top, float right, float bottom) {
        renderer().imageArea = {top, left, bottom, right};
    }

    std::unique_ptr<DocumentTexture> document;
};

TEST_F(DocumentRendererTest, ZoomPercentInterpolatesBetweenSteps) {
    DocumentTexture& texture = open(makeTexture(Format::R8G8B8A8_UNORM, 4, 4));
    DocumentRenderer& r = *texture.renderer;
    EXPECT_EQ(r.zoomPercent(), 100.0f);
    const std::pair<float, float> cases[] = {{0.0f, 3.0f}, {0.5f, 100.0f}, {0.25f, 18.5f}, {1.0f, 3200.0f}};
    for (const auto& [position, percent] : cases) {
        r.zoomPosition = position;
        EXPECT_NEAR(r.zoomPercent(), percent, 1e-3) << position;
    }
}

TEST_F(DocumentRendererTest, SetZoomPercentFindsThePositionAndClamps) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 4, 4)).renderer;
    const std::pair<float, float> cases[] = {
        {100.0f, 0.5f}, {1.0f, 0.0f}, {5000.0f, 1.0f}, {75.0f, (10.0f + 8.0f / 33.0f) / 22.0f}, {3200.0f, 1.0f}};
    for (const auto& [percent, position] : cases) {
        r.setZoomPercent(percent);
        EXPECT_NEAR(r.zoomPosition, position, 1e-6) << percent;
    }
    r.setZoomPercent(75.0f);
    EXPECT_NEAR(r.zoomPercent(), 75.0f, 1e-3);
}

TEST_F(DocumentRendererTest, ARepeatedZoomLeavesTheTransformAlone) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 4, 4)).renderer;
    r.setZoomPercent(75.0f);
    const glm::mat3 before = r.documentToScreen;
    r.panCentre = {40.0f, 30.0f};
    r.setZoomPercent(75.0f);
    EXPECT_EQ(r.documentToScreen, before);
    r.setZoomPercent(150.0f);
    EXPECT_EQ(r.documentToScreen[2], glm::vec3(40.0f, 30.0f, 1.0f));
    EXPECT_EQ(r.documentToScreen[0][0], 1.5f);
}

TEST_F(DocumentRendererTest, FitIsDeferredUntilTheAreaIsKnownThenCentresTheDocument) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 256, 256)).renderer;
    EXPECT_TRUE(r.fitPending);
    EXPECT_EQ(r.zoomPosition, 0.5f);
    setArea(10, 20, 410, 320);
    r.fit();
    EXPECT_NEAR(r.zoomPercent(), 300.0f / 256.0f * 100.0f, 0.01);
    EXPECT_EQ(r.panCentre, glm::vec2(210, 170));
    const glm::vec3 corner = r.documentToScreen * glm::vec3(128, 128, 1);
    EXPECT_NEAR(corner.y, 320.0f, 0.01);
}

// Whether the screen span [low, high) holds the centre of a pixel, which is
// what a rasteriser needs to draw anything of a quad.
bool coversAPixelCentre(float low, float high) { return std::ceil(low - 0.5f) + 0.5f < high; }

struct StripCase {
    const char* name;
    uint32_t width, height;
    float zoom; // 0: fit into the 780 x 684 area
    float expectedWidth, expectedHeight;
};

TEST_F(DocumentRendererTest, EveryRowAndColumnCoversAPixelAtEveryZoom) {
    const StripCase cases[] = {
        {"ColumnAtFit", 1, 1024, 0.0f, 1.0f, 684.0f},
        {"RowAtFit", 1024, 1, 0.0f, 780.0f, 1.0f},
        {"ColumnAtHalf", 1, 1024, 50.0f, 1.0f, 512.0f},
        {"SquareAtThreePercent", 16, 16, 3.0f, 1.0f, 1.0f},
        {"RowAtFullSize", 64, 1, 100.0f, 64.0f, 1.0f},
        {"SquareAtFit", 256, 256, 0.0f, 684.0f, 684.0f},
    };
    for (const StripCase& c : cases) {
        DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, c.width, c.height)).renderer;
        setArea(250, 18, 1030, 702);
        if (c.zoom == 0.0f) {
            r.fit();
        } else {
            r.setZoomPercent(c.zoom);
        }
        const glm::vec3 low = r.documentToScreen * glm::vec3(-float(c.width) / 2, -float(c.height) / 2, 1);
        const glm::vec3 high = r.documentToScreen * glm::vec3(float(c.width) / 2, float(c.height) / 2, 1);
        EXPECT_NEAR(high.x - low.x, c.expectedWidth, 0.5f) << c.name;
        EXPECT_NEAR(high.y - low.y, c.expectedHeight, 0.5f) << c.name;
        EXPECT_TRUE(coversAPixelCentre(low.x, high.x)) << c.name << ": " << low.x << " .. " << high.x;
        EXPECT_TRUE(coversAPixelCentre(low.y, high.y)) << c.name << ": " << low.y << " .. " << high.y;
        // The texel under the mouse follows the same transform.
        const glm::vec3 back = r.screenToDocument * glm::vec3((low.x + high.x) / 2, (low.y + high.y) / 2, 1);
        EXPECT_NEAR(back.x, 0.0f, 1e-3f) << c.name;
        EXPECT_NEAR(back.y, 0.0f, 1e-3f) << c.name;
    }
}

TEST_F(DocumentRendererTest, PanByZeroChangesNothingEvenOutsideTheClamp) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 64, 64)).renderer;
    setArea(0, 0, 100, 100);
    r.panCentre = {5000.0f, -5000.0f};
    const glm::mat3 before = r.documentToScreen;
    r.pan({0.0f, 0.0f});
    EXPECT_EQ(r.panCentre, glm::vec2(5000.0f, -5000.0f));
    EXPECT_EQ(r.documentToScreen, before);
}

TEST_F(DocumentRendererTest, PanStopsALargerDocumentWithAnEdgeOnTheCentreLine) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 256, 256)).renderer;
    setArea(0, 0, 100, 100);
    r.panCentre = {50.0f, 50.0f};
    r.pan({10000.0f, 10000.0f});
    EXPECT_EQ(r.panCentre, glm::vec2(100 + 78, 100 + 78));
    EXPECT_EQ((r.documentToScreen * glm::vec3(-128, -128, 1)).x, 50.0f); // left edge on the centre line
    r.pan({-10000.0f, -10000.0f});
    EXPECT_EQ(r.panCentre, glm::vec2(-78, -78));
    // A smaller document's centre can go anywhere inside the area.
    r.setZoomPercent(25.0f);
    r.pan({-10000.0f, 130.0f});
    EXPECT_EQ(r.panCentre, glm::vec2(0, 52));
}

TEST_F(DocumentRendererTest, ChannelTogglesAndRangesBecomeShaderParameters) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 4, 4)).renderer;
    EXPECT_EQ(constantOf<4>(r.textureMaterial, "gColorToggle"), (std::array<float, 4>{1, 1, 1, 1}));
    r.setColorToggle(15 & ~1);
    EXPECT_EQ(r.colorMask, 14);
    EXPECT_EQ(constantOf<4>(r.textureMaterial, "gColorToggle"), (std::array<float, 4>{0, 1, 1, 1}));
    r.setColorRange({0.2f, 0.7f});
    const auto colour = constantOf<2>(r.textureMaterial, "gColorMinMax");
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[1], 2.0f);
    r.setAlphaRange({0.5f, 0.5f});
    const auto alpha = constantOf<2>(r.textureMaterial, "gAlphaMinMax");
    EXPECT_EQ(alpha[0], 0.5f);
    EXPECT_TRUE(std::isfinite(alpha[1]));
    EXPECT_EQ(alpha[1], 1.0f / FLT_MIN);
    const auto transform = constantOf<9>(r.imageBackground, "gObjectToScreen");
    EXPECT_EQ(transform[0], 1.0f);
    EXPECT_EQ(transform[8], 1.0f);
}

// Sampling decodes sRGB texels to linear values: the program is told to
// encode them back for sRGB formats, and only for those.
TEST_F(DocumentRendererTest, SrgbFormatsAreEncodedBackToTheirStoredValues) {
    const std::pair<Format, float> cases[] = {
        {Format::R8G8B8A8_SRGB, 1.0f},       {Format::BC1_RGBA_SRGB_BLOCK, 1.0f}, {Format::BC7_SRGB_BLOCK, 1.0f},
        {Format::R8G8B8A8_UNORM, 0.0f},      {Format::BC7_UNORM_BLOCK, 0.0f},     {Format::R16G16B16A16_SFLOAT, 0.0f},
    };
    for (const auto& [format, encode] : cases) {
        DocumentRenderer& r = *open(makeTexture(format, 8, 8), format).renderer;
        EXPECT_EQ(constantOf<1>(r.textureMaterial, "gEncodeSrgb")[0], encode) << int(format);
        EXPECT_NE(r.textureMaterial.constants().find(hashString("gEncodeSrgb")), nullptr) << int(format);
    }
}

// A device that takes block formats only at multiples of 4 texels (as
// Direct3D 11 does) refuses a 30 x 18 BC1 texture; the view shows its texels
// decoded instead, with no error, and texture sizes it takes stay as they are.
TEST_F(DocumentRendererTest, ABlockTextureTheDeviceRefusesAtItsSizeIsShownDecoded) {
    kernel->refuseTexture = [](const hostimg::TextureView& view) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
        const hostimg::Extent3D top = view.mipExtent(0);
        return info.compression != pixtype::Compression::None &&
               (top.width % info.blockExtent.x != 0 || top.height % info.blockExtent.y != 0);
    };
    const struct {
        Format format;
        uint32_t width, height;
        Format shown;
    } cases[] = {
        {Format::BC1_RGBA_UNORM_BLOCK, 30, 18, pixtype::pixelFormatInfo(Format::BC1_RGBA_UNORM_BLOCK).decompressedFormat},
        {Format::BC7_SRGB_BLOCK, 5, 3, pixtype::pixelFormatInfo(Format::BC7_SRGB_BLOCK).decompressedFormat},
        {Format::BC1_RGBA_UNORM_BLOCK, 32, 16, Format::BC1_RGBA_UNORM_BLOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.width << " x " << c.height);
        DocumentRenderer& r = *open(makeTexture(c.format, c.width, c.height), c.format).renderer;
        ASSERT_NE(r.texture, nullptr);
        EXPECT_EQ(r.texture->format, c.shown);
        EXPECT_NE(c.shown, Format::UNDEFINED);
        const auto& gpu = static_cast<const recording::RecordingTexture&>(*r.texture);
        EXPECT_EQ(gpu.extent, (hostimg::Extent3D{c.width, c.height, 1}));
        EXPECT_TRUE(r.layoutValid);
        EXPECT_EQ(constantOf<1>(r.textureMaterial, "gEncodeSrgb")[0],
                  pixtype::pixelFormatInfo(c.format).isSRGB ? 1.0f : 0.0f);
    }
}

// A device like Direct3D 11: block formats only in whole blocks at mip 0, and
// no three-channel formats, so BC6H, which decodes to three half floats, is
// shown as four. The device is never asked for blocks it cannot take: the
// decoding is no error, and is logged once at info level with the file's name.
TEST_F(DocumentRendererTest, BlocksTheDeviceCannotTakeAreDecodedIntoAFormatItHas) {
    int blockRequests = 0;
    kernel->refuseTexture = [&](const hostimg::TextureView& view) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
        const hostimg::Extent3D top = view.mipExtent(0);
        blockRequests += info.compression != pixtype::Compression::None ? 1 : 0;
        return (info.compression != pixtype::Compression::None &&
                (top.width % info.blockExtent.x != 0 || top.height % info.blockExtent.y != 0)) ||
               (!info.isCompressed && info.componentCount == 3);
    };
    kernel->supportsFormat = [](TextureType, Format format) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
        return format != Format::UNDEFINED && (info.isCompressed || info.componentCount != 3);
    };
    const struct {
        Format format;
        uint32_t width, height;
        Format shown;
        int blockRequests;
        bool logged;
    } cases[] = {
        {Format::BC6H_UFLOAT_BLOCK, 129, 66, Format::R16G16B16A16_SFLOAT, 0, true},
        {Format::BC6H_SFLOAT_BLOCK, 129, 66, Format::R16G16B16A16_SFLOAT, 0, true},
        {Format::BC1_RGBA_UNORM_BLOCK, 30, 18, Format::R8G8B8A8_UNORM, 0, true},
        {Format::BC6H_UFLOAT_BLOCK, 128, 64, Format::BC6H_UFLOAT_BLOCK, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.width << " x " << c.height);
        blockRequests = 0;
        LogCapture log;
        DocumentRenderer& r = *open(makeTexture(c.format, c.width, c.height), c.format).renderer;
        ASSERT_NE(r.texture, nullptr);
        EXPECT_EQ(r.texture->format, c.shown);
        EXPECT_EQ(blockRequests, c.blockRequests);
        const std::string text = log.text();
        EXPECT_EQ(text.find("error: "), std::string::npos) << text;
        EXPECT_EQ(text.find("info: Texture 'doc.png' of " + std::to_string(c.width) + " x " +
                            std::to_string(c.height)) != std::string::npos,
                  c.logged)
            << text;
    }
}

TEST_F(DocumentRendererTest, InitializeMakesTheUnitQuadLayoutsStatesSamplerAndTexture) {
    std::string createdFile;
    kernel->beforeCreateTexture = [&](const TextureDesc& desc) {
        EXPECT_EQ(desc.minFilter, MinFilter::MipNearest);
        EXPECT_EQ(desc.magFilter, MagFilter::Nearest);
        EXPECT_EQ(desc.wrapU, WrapMode::Clamp);
        EXPECT_EQ(desc.name.hash(), 0u);
        createdFile = wideToUtf8(desc.file);
    };
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 16, 16, 1, 5)).renderer;
    EXPECT_TRUE(r.initialized);
    EXPECT_EQ(createdFile, "doc.png");

    const auto& positions = static_cast<recording::RecordingVertexBuffer&>(*r.quadPositions);
    const float expectedPositions[18] = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0,
                                         -0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
    ASSERT_EQ(positions.bytes.size(), sizeof expectedPositions);
    EXPECT_EQ(std::memcmp(positions.bytes.data(), expectedPositions, sizeof expectedPositions), 0);
    EXPECT_EQ(positions.stride, 12u);
    EXPECT_EQ(positions.usage, BufferUsageUnused);
    const auto& texcoords = static_cast<recording::RecordingVertexBuffer&>(*r.quadTexcoords);
    const float expectedTexcoords[12] = {0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1};
    ASSERT_EQ(texcoords.bytes.size(), sizeof expectedTexcoords);
    EXPECT_EQ(std::memcmp(texcoords.bytes.data(), expectedTexcoords, sizeof expectedTexcoords), 0);

    const auto& layoutElements = static_cast<recording::RecordingVertexLayout&>(*r.layoutVertexLayout).elements;
    const std::vector<VertexElement> expectedLayout{{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                                    {VertexSemantic::TexCoord0, VertexFormat::Float3, 1, 0},
                                                    {VertexSemantic::TexCoord1, VertexFormat::Float3, 2, 0}};
    EXPECT_EQ(layoutElements, expectedLayout);
    const auto& quadElements = static_cast<recording::RecordingVertexLayout&>(*r.quadVertexLayout).elements;
    const std::vector<VertexElement> expectedQuad{{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                                  {VertexSemantic::TexCoord0, VertexFormat::Float2, 1, 0}};
    EXPECT_EQ(quadElements, expectedQuad);

    const BlendTargetDesc& opaque = r.opaqueStates.blendState->desc.targets[0];
    EXPECT_FALSE(opaque.blendEnabled);
    EXPECT_EQ(opaque.srcFactorColor, BlendFactor::One);
    EXPECT_EQ(opaque.dstFactorAlpha, BlendFactor::One);
    const BlendTargetDesc& blend = r.blendStates.blendState->desc.targets[0];
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.srcFactorColor, BlendFactor::SrcAlpha);
    EXPECT_EQ(blend.dstFactorColor, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(blend.srcFactorAlpha, BlendFactor::SrcAlpha);
    EXPECT_EQ(blend.dstFactorAlpha, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(r.blendStates.rasterState, r.opaqueStates.rasterState);
    EXPECT_EQ(r.blendStates.depthStencilState, r.opaqueStates.depthStencilState);
    const DepthStencilStateDesc& depth = r.opaqueStates.depthStencilState->desc;
    EXPECT_FALSE(depth.depthEnabled);
    EXPECT_TRUE(depth.depthWriteEnabled);
    EXPECT_EQ(depth.depthFunc, CompareFunction::Never);
    EXPECT_EQ(depth.stencilBackFace.function, CompareFunction::Always);
    const RasterStateDesc& raster = r.opaqueStates.rasterState->desc;
    EXPECT_FALSE(raster.cullEnabled);
    EXPECT_TRUE(raster.scissorEnabled);
    EXPECT_TRUE(raster.depthClipEnabled);

    SamplerDesc sampler;
    sampler.minFilter = MinFilter::MipNearest;
    sampler.magFilter = MagFilter::Nearest;
    sampler.minLod = 0.0f;
    sampler.maxLod = 5.0f;
    EXPECT_EQ(r.sampler->desc, sampler);
    EXPECT_EQ(r.textureMaterial.shader(), Application::instance()->resourceManager->findShader("Texture2D_Float"));
    EXPECT_NE(r.textureMaterial.textures().find(hashString("sTex")), nullptr);
    EXPECT_TRUE(r.layoutValid);
    EXPECT_EQ(r.documentSize, glm::vec2(16, 16));
}

TEST_F(DocumentRendererTest, PicksTheProgramOfTheTexturesTypeAndKind) {
    struct Case {
        hostimg::UniqueTexture texture;
        Format format;
        const char* program;
    };
    Case cases[] = {
        {makeTexture(Format::R8_UINT, 4, 4, 1, 1, 3), Format::R8_UINT, "Texture2DArray_UInt"},
        {makeTexture(Format::R16G16B16A16_SFLOAT, 4, 4, 1, 1, 1, true), Format::R16G16B16A16_SFLOAT,
         "TextureCube_Float"},
        {makeTexture(Format::R8_SINT, 4, 4, 4), Format::R8_SINT, "Texture3D_Int"},
    };
    for (Case& c : cases) {
        DocumentRenderer& r = *open(std::move(c.texture), c.format).renderer;
        EXPECT_EQ(r.textureMaterial.shader(), Application::instance()->resourceManager->findShader(c.program))
            << c.program;
        EXPECT_NE(r.textureMaterial.shader(), nullptr) << c.program;
    }
    DocumentRenderer& scaled = *open(makeTexture(Format::R8_USCALED, 4, 4), Format::R8_USCALED).renderer;
    EXPECT_EQ(scaled.textureMaterial.shader(), nullptr);
}

TEST_F(DocumentRendererTest, RenderDrawsTheImageBackgroundThenTheTextureBlended) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 8, 8)).renderer;
    kernel->beginFrame();
    r.update(*kernel);
    r.render(*kernel);
    ASSERT_EQ(kernel->draws.size(), 2u);
    const auto& background = kernel->draws[0];
    EXPECT_TRUE(background.indexed);
    EXPECT_EQ(background.count, 6u);
    EXPECT_EQ(background.state.shader, Application::instance()->resourceManager->findShader("ImageBackground")->get());
    EXPECT_EQ(background.state.blendState, r.opaqueStates.blendState);
    const auto& quad = kernel->draws[1];
    EXPECT_EQ(quad.state.shader, r.textureMaterial.shader()->get());
    EXPECT_EQ(quad.state.blendState, r.blendStates.blendState);
    EXPECT_EQ(quad.state.indexSize, 2u);
    EXPECT_EQ(quad.state.vertexBuffers.size(), 3u);
    EXPECT_EQ(kernel->markerLog, (std::vector<std::string>{"begin TextureView", "end TextureView"}));
    const auto size = constantOf<2>(r.imageBackground, "gDocumentSize");
    EXPECT_EQ(size, (std::array<float, 2>{128, 128}));
}

// Programs load on task workers in any order. While the checkerboard's or
// the texture's program has not arrived, nothing of the image is drawn: the
// texture alone would show its transparent texels over the image area's
// grey, the checkerboard alone an empty image. Once it is there both draw.
TEST_F(DocumentRendererTest, DrawsNothingOfTheImageUntilBothProgramsAreThere) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 8, 8)).renderer;
    for (Material DocumentRenderer::*pending : {&DocumentRenderer::imageBackground, &DocumentRenderer::textureMaterial}) {
        SCOPED_TRACE(pending == &DocumentRenderer::imageBackground ? "checkerboard" : "texture");
        // A resource whose load has not yet run: nothing installed.
        auto loading = std::make_shared<ShaderResource>(nullptr, nullptr,
                                                        std::make_shared<ShaderLoader>(nullptr, nullptr, ShaderDesc{}), false);
        Material arrived = std::exchange(r.*pending, Material(loading));
        kernel->draws.clear();
        kernel->beginFrame();
        r.update(*kernel);
        r.render(*kernel);
        EXPECT_TRUE(kernel->draws.empty());
        r.*pending = std::move(arrived);
        kernel->draws.clear();
        kernel->beginFrame();
        r.render(*kernel);
        EXPECT_EQ(kernel->draws.size(), 2u);
    }
}

TEST_F(DocumentRendererTest, WithoutAGpuTextureDrawsTheZoomablePlaceholder) {
    kernel->refuseTextures = true;
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 8, 8)).renderer;
    EXPECT_EQ(r.texture, nullptr);
    EXPECT_FALSE(r.layoutValid);
    EXPECT_EQ(r.documentSize, glm::vec2(800, 600));
    EXPECT_TRUE(r.quads.empty());
    kernel->beginFrame();
    r.setZoomPercent(50.0f);
    r.update(*kernel);
    r.render(*kernel);
    ASSERT_EQ(kernel->draws.size(), 1u);
    EXPECT_FALSE(kernel->draws[0].indexed);
    EXPECT_EQ(kernel->draws[0].count, 6u);
    EXPECT_EQ(kernel->draws[0].state.shader,
              Application::instance()->resourceManager->findShader("DocumentBackground")->get());
    EXPECT_EQ(constantOf<2>(r.documentBackground, "gDocumentSize"), (std::array<float, 2>{400, 300}));
}

TEST_F(DocumentRendererTest, AnEmptyTextureGetsNoProgramTextureOrSampler) {
    DocumentRenderer& r = *open(hostimg::UniqueTexture()).renderer;
    EXPECT_TRUE(r.initialized);
    EXPECT_EQ(r.texture, nullptr);
    EXPECT_EQ(r.sampler, nullptr);
    EXPECT_EQ(r.textureMaterial.shader(), nullptr);
    EXPECT_EQ(r.documentSize, glm::vec2(800, 600));
}

TEST_F(DocumentRendererTest, AChangedViewChoiceIsLaidOutAgainByUpdate) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 16, 16, 1, 3, 2)).renderer;
    EXPECT_EQ(r.quads.size(), 2u);
    r.viewFlags |= AllMips;
    r.layoutValid = false;
    r.update(*kernel);
    EXPECT_TRUE(r.layoutValid);
    EXPECT_EQ(r.quads.size(), 6u);
}

TEST_F(DocumentRendererTest, ALargeArrayWithAllMipsDrawsWithThirtyTwoBitIndices) {
    DocumentRenderer& r = *open(makeTexture(Format::R8_UNORM, 256, 1, 1, 9, 2048)).renderer;
    r.viewFlags |= AllMips;
    r.layoutValid = false;
    r.update(*kernel);
    ASSERT_EQ(r.quads.size(), 2048u * 9);
    EXPECT_EQ(r.layoutIndices->indexSize(), 4u);
    const auto& bytes = static_cast<recording::RecordingIndexBuffer&>(*r.layoutIndices).bytes;
    uint32_t last = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, 2048u * 9 * 4 - 3);
    kernel->beginFrame();
    r.render(*kernel);
    ASSERT_EQ(kernel->draws.size(), 2u);
    EXPECT_EQ(kernel->draws[1].state.indexSize, 4u);
    EXPECT_EQ(kernel->draws[1].count, 2048u * 9 * 6);
}

TEST_F(DocumentRendererTest, TheImageAreasCallbackUpdatesAndDrawsInsideTheImguiPass) {
    DocumentRenderer& r = *open(makeTexture(Format::R8G8B8A8_UNORM, 8, 8, 1, 1, 2)).renderer;
    r.viewFlags &= uint8_t(~AllSlices);
    r.layoutValid = false;
    ImguiHarness imgui;
    ImguiRenderer imguiRenderer;
    imguiRenderer.initialize(*kernel);
    imgui.frame([&] { r.addToDrawList(*ImGui::GetWindowDrawList()); });
    kernel->beginFrame();
    imguiRenderer.update(*kernel, ImGui::GetDrawData());
    EXPECT_TRUE(r.layoutValid); // update ran in the upload step
    EXPECT_EQ(r.quads.size(), 1u);
    imguiRenderer.render(*kernel, ImGui::GetDrawData());
    const auto documentDraws = std::count_if(kernel->draws.begin(), kernel->draws.end(), [&](const auto& draw) {
        return draw.state.shader == r.textureMaterial.shader()->get();
    });
    EXPECT_EQ(documentDraws, 1);
    EXPECT_EQ(kernel->markerLog, (std::vector<std::string>{"begin ImGui.Update", "end ImGui.Update",
                                                           "begin ImGui.Render", "begin TextureView",
                                                           "end TextureView", "end ImGui.Render"}));
}

} // namespace
