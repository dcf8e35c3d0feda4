// Vertex layouts: the element tables, the one-time input layout, and one
// layout feeding vertex shaders that read its elements in other orders.

#include "zarn/tests/ZarnTestSupport.h"

#include "zarn/BuffersZARN.h"
#include "zarn/RenderTargetsZARN.h"
#include "zarn/VertexLayoutZARN.h"

#include "vandril/image/DxgiFormat.h"

#include <array>
#include <cstring>

namespace {

using zarn_test::ZarnTest;
using d3d11gl::test::near;
using d3d11gl::test::rgba;

TEST(VertexLayoutTablesTest, NamesEverySemanticAndFormat) {
    struct Case {
        uint8_t semantic;
        const char* name;
        UINT index;
    };
    const Case cases[] = {
        {0, "POSITION", 0}, {1, "NORMAL", 0},   {2, "NORMAL", 0},   {3, "NORMAL", 1},    {4, "BINORMAL", 0},
        {5, "BINORMAL", 0}, {6, "BINORMAL", 1}, {7, "TANGENT", 0},  {8, "TANGENT", 0},   {9, "TANGENT", 1},
        {10, "TEXCOORD", 0}, {11, "TEXCOORD", 0}, {12, "TEXCOORD", 1}, {13, "COLOR", 0}, {14, "COLOR", 0},
        {15, "COLOR", 1},   {16, "Unknown", 0}, {255, "Unknown", 0},
    };
    for (const Case& c : cases) {
        const SemanticName semantic = semanticName(VertexSemantic(c.semantic));
        EXPECT_STREQ(semantic.name, c.name) << int(c.semantic);
        EXPECT_EQ(semantic.index, c.index) << int(c.semantic);
    }
    const DXGI_FORMAT formats[] = {DXGI_FORMAT_R32_FLOAT,      DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                   DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM,
                                   DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN};
    for (uint8_t value = 0; value < std::size(formats); ++value) {
        EXPECT_EQ(vertexElementFormat(VertexFormat(value)), formats[value]) << int(value);
    }
}

TEST(VertexLayoutTablesTest, DescribesEachElementInOrder) {
    const VertexElement elements[] = {{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                      {VertexSemantic::TexCoord1, VertexFormat::Float2, 1, 12}};
    const VertexLayoutZARN layout(elements);
    EXPECT_EQ(layout.elementCount, 2u);
    ASSERT_EQ(layout.elements.size(), 2u);
    EXPECT_STREQ(layout.elements[1].SemanticName, "TEXCOORD");
    EXPECT_EQ(layout.elements[1].SemanticIndex, 1u);
    EXPECT_EQ(layout.elements[1].Format, DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(layout.elements[1].InputSlot, 1u);
    EXPECT_EQ(layout.elements[1].AlignedByteOffset, 12u);
    EXPECT_EQ(layout.elements[1].InputSlotClass, D3D11_INPUT_PER_VERTEX_DATA);
    EXPECT_EQ(layout.elements[1].InstanceDataStepRate, 0u);
    EXPECT_EQ(layout.nativeHandle(), nullptr);
}

// One vertex layout: position, normal, texture coordinate and a B8G8R8X8
// colour whose fourth byte is 0. Shaders read parts of it in their own order.
struct Vertex {
    float position[2];
    float normal[3];
    float texCoord[2];
    uint8_t colourBgrx[4];
};
static_assert(sizeof(Vertex) == 32);

constexpr VertexElement layoutElements[] = {
    {VertexSemantic::Position, VertexFormat::Float2, 0, 0},
    {VertexSemantic::Normal, VertexFormat::Float3, 0, 8},
    {VertexSemantic::TexCoord0, VertexFormat::Float2, 0, 20},
    {VertexSemantic::Color, VertexFormat::Byte3, 0, 28},
};

const char* const allInputs = R"(
    struct Out { float4 pos : SV_Position; float4 colour : COLOR; };
    Out main(float2 pos : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0, float4 colour : COLOR)
    {
        Out o;
        o.pos = float4(pos, 0.5, 1);
        o.colour = float4(normal, 1);
        return o;
    })";
const char* const texCoordFirst = R"(
    struct Out { float4 pos : SV_Position; float4 colour : COLOR; };
    Out main(float2 uv : TEXCOORD0, float2 pos : POSITION)
    {
        Out o;
        o.pos = float4(pos, 0.5, 1);
        o.colour = float4(uv, 0, 1);
        return o;
    })";
const char* const colourOnly = R"(
    struct Out { float4 pos : SV_Position; float4 colour : COLOR; };
    Out main(float4 colour : COLOR, float2 pos : POSITION)
    {
        Out o;
        o.pos = float4(pos, 0.5, 1);
        o.colour = colour;
        return o;
    })";
const char* const missingInput = R"(
    struct Out { float4 pos : SV_Position; float4 colour : COLOR; };
    Out main(float2 pos : POSITION, float4 binormal : BINORMAL)
    {
        Out o;
        o.pos = float4(pos, 0.5, 1);
        o.colour = binormal;
        return o;
    })";
const char* const passColour = "float4 main(float4 pos : SV_Position, float4 colour : COLOR) : SV_Target { return colour; }";

class VertexLayoutDrawTest : public ZarnTest {
protected:
    void SetUp() override {
        ZarnTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        target = std::make_unique<RenderTextureZARN>(RenderTextureDesc{
            *pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM), 4, 4, 1, TextureType::Texture2D, HashedString("T")});
        target->create();
        ASSERT_TRUE(target->view);
        // A triangle covering the target; every vertex carries the same values.
        std::array<Vertex, 3> vertices{};
        const float corners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
        for (size_t i = 0; i < 3; ++i) {
            vertices[i] = {{corners[i][0], corners[i][1]}, {0.2f, 0.4f, 0.6f}, {0.8f, 0.1f}, {255, 128, 0, 0}};
        }
        buffer = std::make_unique<VertexBufferZARN>(VertexBufferDesc{vertices.data(), sizeof(Vertex), 3, 0});
        ASSERT_TRUE(buffer->buffer);
        pixel = pixelShader(passColour);
    }

    uint32_t draw(VertexLayoutZARN& layout, ID3D11VertexShader* shader) {
        const float black[4] = {0, 0, 0, 0};
        immediate()->ClearRenderTargetView(target->view.get(), black);
        ID3D11RenderTargetView* view = target->view.get();
        immediate()->OMSetRenderTargets(1, &view, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, 4, 4, 0, 1};
        immediate()->RSSetViewports(1, &viewport);
        ID3D11Buffer* buffers[] = {buffer->buffer.get()};
        const UINT strides[] = {sizeof(Vertex)};
        const UINT offsets[] = {0};
        immediate()->IASetVertexBuffers(0, 1, buffers, strides, offsets);
        immediate()->IASetInputLayout(layout.inputLayout.get());
        immediate()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        immediate()->VSSetShader(shader, nullptr, 0);
        immediate()->PSSetShader(pixel.get(), nullptr, 0);
        immediate()->Draw(3, 0);
        return pixels(target->texture->resource.get()).at(5);
    }

    std::unique_ptr<RenderTextureZARN> target;
    std::unique_ptr<VertexBufferZARN> buffer;
    zarn_test::Com<ID3D11PixelShader> pixel;
};

TEST_F(VertexLayoutDrawTest, OneLayoutFeedsShadersThatReadItsElementsInOtherOrders) {
    std::vector<std::byte> bytecode;
    auto first = vertexShader(allInputs, &bytecode);
    VertexLayoutZARN layout(layoutElements);
    ASSERT_TRUE(layout.createInputLayout(bytecode));
    EXPECT_NE(layout.nativeHandle(), nullptr);

    EXPECT_PIXEL(draw(layout, first.get()), rgba(51, 102, 153, 255));
    auto second = vertexShader(texCoordFirst);
    EXPECT_PIXEL(draw(layout, second.get()), rgba(204, 26, 0, 255));
    // The colour's bytes are blue, green, red and an ignored fourth: alpha reads 1.
    auto third = vertexShader(colourOnly);
    EXPECT_PIXEL(draw(layout, third.get()), rgba(0, 128, 255, 255));
    // An input the layout does not give reads (0, 0, 0, 1).
    auto fourth = vertexShader(missingInput);
    EXPECT_PIXEL(draw(layout, fourth.get()), rgba(0, 0, 0, 255));
}

TEST_F(VertexLayoutDrawTest, InputLayoutIsMadeOnceAndRetriedAfterAFailure) {
    VertexLayoutZARN layout(std::span<const VertexElement>(layoutElements, 1)); // position only
    EXPECT_FALSE(layout.createInputLayout({}));
    std::vector<std::byte> needsAll;
    vertexShader(allInputs, &needsAll);
    EXPECT_FALSE(layout.createInputLayout(needsAll));
    EXPECT_FALSE(layout.created);
    EXPECT_EQ(layout.nativeHandle(), nullptr);

    std::vector<std::byte> positionOnly;
    vertexShader(R"(float4 main(float2 pos : POSITION) : SV_Position { return float4(pos, 0.5, 1); })", &positionOnly);
    EXPECT_TRUE(layout.createInputLayout(positionOnly));
    void* made = layout.nativeHandle();
    ASSERT_NE(made, nullptr);
    // Validated once: a later shader is not checked again.
    EXPECT_TRUE(layout.createInputLayout(needsAll));
    EXPECT_EQ(layout.nativeHandle(), made);
}

} // namespace
