// Textures from CPU textures of every kind, read back subresource by
// subresource, and the failures that keep a texture as it was.

#include "zarn/tests/ZarnTestSupport.h"

#include "zarn/RenderTargetsZARN.h"
#include "zarn/TextureZARN.h"

#include "vandril/image/DxgiFormat.h"

#include "hostimg/UniqueTexture.h"

#include <cstring>

namespace {

using zarn_test::ZarnTest;
using d3d11gl::test::near;

pixtype::Format pixelFormat(DXGI_FORMAT format) {
    return *pixtype::fromDxgiFormat(format);
}

// Every byte of surface (layer, face, mip) holds a value of its own.
hostimg::UniqueTexture makeTexture(hostimg::TextureParams params) {
    hostimg::UniqueTexture texture(params);
    const hostimg::TextureView view(texture);
    for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
        for (uint32_t face = 0; face < view.faces(); ++face) {
            for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                std::span<uint8_t> bytes = texture.surfaceData<uint8_t>(layer, face, mip);
                for (size_t i = 0; i < bytes.size(); ++i) {
                    bytes[i] = uint8_t(layer * 67 + face * 29 + mip * 13 + i);
                }
            }
        }
    }
    return texture;
}

class TextureZARNTest : public ZarnTest {};

TEST_F(TextureZARNTest, UploadsEveryKindAndReadsBackEverySubresource) {
    using hostimg::TextureDimension;
    const pixtype::Format rgba = pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
    struct Case {
        const char* name;
        hostimg::TextureParams params;
        TextureType type;
        uint8_t dimensionClass;
        D3D11_SRV_DIMENSION view;
        uint32_t slices; // array slices of the resource
    };
    const Case cases[] = {
        {"1D", {rgba, TextureDimension::Texture1D, 8, 1, 1, 1, 1, 4}, TextureType::Texture1D, 0,
         D3D11_SRV_DIMENSION_TEXTURE1D, 1},
        {"1D array", {rgba, TextureDimension::Texture1D, 8, 1, 1, 3, 1, 2}, TextureType::Texture1DArray, 0,
         D3D11_SRV_DIMENSION_TEXTURE1DARRAY, 3},
        {"2D", {rgba, TextureDimension::Texture2D, 8, 4, 1, 1, 1, 3}, TextureType::Texture2D, 1,
         D3D11_SRV_DIMENSION_TEXTURE2D, 1},
        {"2D array", {rgba, TextureDimension::Texture2D, 8, 8, 1, 3, 1, 4}, TextureType::Texture2DArray, 1,
         D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 3},
        {"cube", {rgba, TextureDimension::TextureCube, 4, 4, 1, 1, 6, 1}, TextureType::TextureCube, 1,
         D3D11_SRV_DIMENSION_TEXTURECUBE, 6},
        {"cube array", {rgba, TextureDimension::TextureCube, 4, 4, 1, 2, 6, 2}, TextureType::TextureCubeArray, 1,
         D3D11_SRV_DIMENSION_TEXTURECUBEARRAY, 12},
        {"3D", {rgba, TextureDimension::Texture3D, 4, 4, 2, 1, 1, 2}, TextureType::Texture3D, 2,
         D3D11_SRV_DIMENSION_TEXTURE3D, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hostimg::UniqueTexture cpu = makeTexture(c.params);
        ASSERT_FALSE(cpu.empty());
        const hostimg::TextureView view(cpu);
        TextureZARN texture(TextureDesc{L"", HashedString(c.name)});
        ASSERT_TRUE(texture.upload(view));
        EXPECT_TRUE(texture.isValid());
        EXPECT_EQ(texture.nativeHandle(), static_cast<void*>(texture.shaderResourceView.get()));
        EXPECT_EQ(texture.type, c.type);
        EXPECT_EQ(texture.dimensionClass, c.dimensionClass);
        EXPECT_EQ(texture.format, rgba);
        EXPECT_EQ(texture.arraySize, view.arraySize());
        EXPECT_EQ(texture.lastMip, view.mips() - 1);
        EXPECT_EQ(texture.mipExtents[1].width, view.mipExtent(1).width);
        D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
        texture.shaderResourceView->GetDesc(&viewDesc);
        EXPECT_EQ(viewDesc.ViewDimension, c.view);
        EXPECT_EQ(viewDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        char name[32] = {};
        UINT nameSize = sizeof name;
        ASSERT_EQ(texture.resource->GetPrivateData(WKPDID_D3DDebugObjectName, &nameSize, name), S_OK);
        EXPECT_EQ(std::string_view(name, nameSize), c.name);
        // Array slice layer x faces + face holds surface (layer, face).
        for (uint32_t slice = 0; slice < c.slices; ++slice) {
            for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                const std::vector<uint8_t> read = d3d11gl::readTexture(immediate(), texture.resource.get(), mip, slice);
                const std::span<const uint8_t> expected =
                    view.surface(slice / view.faces(), slice % view.faces(), mip).data<uint8_t>();
                ASSERT_EQ(read.size(), expected.size()) << "slice " << slice << " mip " << mip;
                EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin()))
                    << "slice " << slice << " mip " << mip;
            }
        }
    }
}

TEST_F(TextureZARNTest, SubresourcesFollowDirect3DOrder) {
    const hostimg::UniqueTexture array =
        makeTexture({pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::Texture2D, 8, 8, 1, 3, 1, 4});
    const hostimg::TextureView view(array);
    const std::vector<D3D11_SUBRESOURCE_DATA> data = subresourceData(view);
    ASSERT_EQ(data.size(), 12u);
    for (uint32_t layer = 0; layer < 3; ++layer) {
        for (uint32_t mip = 0; mip < 4; ++mip) {
            const D3D11_SUBRESOURCE_DATA& entry = data[layer * 4 + mip];
            EXPECT_EQ(entry.pSysMem, view.surface(layer, 0, mip).data<uint8_t>().data()) << layer << " " << mip;
            EXPECT_EQ(entry.SysMemPitch, 4 * (8u >> mip)) << mip;
            EXPECT_EQ(entry.SysMemSlicePitch, 4 * (8u >> mip) * (8u >> mip)) << mip;
        }
    }
    const hostimg::UniqueTexture cube =
        makeTexture({pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::TextureCube, 4, 4, 1, 1, 6, 1});
    const hostimg::TextureView cubeView(cube);
    const std::vector<D3D11_SUBRESOURCE_DATA> faces = subresourceData(cubeView);
    ASSERT_EQ(faces.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(faces[face].pSysMem, cubeView.surface(0, face, 0).data<uint8_t>().data()) << face;
    }
    TextureZARN texture(TextureDesc{});
    ASSERT_TRUE(texture.upload(cubeView));
    ComPtr<ID3D11Texture2D> texture2D;
    ASSERT_EQ(texture.resource->QueryInterface(IID_PPV_ARGS(texture2D.put())), S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    texture2D->GetDesc(&desc);
    EXPECT_EQ(desc.ArraySize, 6u);
    EXPECT_EQ(desc.MiscFlags, UINT(D3D11_RESOURCE_MISC_TEXTURECUBE));
    EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE));
}

TEST_F(TextureZARNTest, Bc1MipsHaveBlockPitchesAndSampleAsTheCpuDecoderDecodes) {
    const pixtype::Format bc1 = pixelFormat(DXGI_FORMAT_BC1_UNORM);
    const hostimg::UniqueTexture cpu = makeTexture({bc1, hostimg::TextureDimension::Texture2D, 12, 12, 1, 1, 1, 3});
    ASSERT_FALSE(cpu.empty());
    const hostimg::TextureView view(cpu);
    const std::vector<D3D11_SUBRESOURCE_DATA> data = subresourceData(view);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].SysMemPitch, 24u); // 3 blocks of 8 bytes
    EXPECT_EQ(data[1].SysMemPitch, 16u); // 6 texels: 2 blocks
    EXPECT_EQ(data[2].SysMemPitch, 8u);  // 3 texels: 1 block
    EXPECT_EQ(data[1].SysMemSlicePitch, 32u);

    TextureZARN texture(TextureDesc{});
    ASSERT_TRUE(texture.upload(view));
    hostimg::UniqueTexture decoded(
        {pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::Texture2D, 12, 12, 1, 1, 1, 3});
    auto shader = pixelShader(R"(
        Texture2D<float4> t : register(t0);
        cbuffer Mip : register(b0) { int mip; };
        float4 main(float4 pos : SV_Position) : SV_Target { return t.Load(int3(pos.xy, mip)); })");
    for (uint32_t mip = 1; mip <= 2; ++mip) {
        ASSERT_TRUE(view.surface(0, 0, mip).decompressTo(hostimg::TextureSpan(decoded).surface(0, 0, mip)));
        const uint32_t size = 12 >> mip;
        RenderTextureZARN target({pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), size, size, 1, TextureType::Texture2D,
                                  HashedString("Bc1Target")});
        target.create();
        ASSERT_TRUE(target.view);
        const int32_t constants[4] = {int32_t(mip), 0, 0, 0};
        const D3D11_BUFFER_DESC bufferDesc{16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial{constants, 0, 0};
        ComPtr<ID3D11Buffer> buffer;
        ASSERT_EQ(device()->CreateBuffer(&bufferDesc, &initial, buffer.put()), S_OK);
        ID3D11Buffer* buffers[] = {buffer.get()};
        immediate()->PSSetConstantBuffers(0, 1, buffers);
        ID3D11ShaderResourceView* views[] = {texture.shaderResourceView.get()};
        immediate()->PSSetShaderResources(0, 1, views);
        drawFullScreen(target.view.get(), size, size, shader.get());
        const std::vector<uint32_t> drawn = pixels(target.texture->resource.get());
        const std::span<const uint32_t> expected = hostimg::TextureView(decoded).surface(0, 0, mip).data<uint32_t>();
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_PIXEL(drawn[i], expected[i]) << "mip " << mip << " texel " << i;
        }
    }
}

TEST_F(TextureZARNTest, ThreeDimensionalArrayIsNotATextureType) {
    const hostimg::UniqueTexture cpu =
        makeTexture({pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::Texture3D, 4, 4, 2, 2, 1, 1});
    ASSERT_FALSE(cpu.empty());
    TextureZARN texture(TextureDesc{});
    EXPECT_FALSE(texture.upload(cpu));
    EXPECT_EQ(texture.type, TextureType::None);
    EXPECT_FALSE(texture.isValid());
    EXPECT_EQ(texture.create({4, 4, 2}, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::None, {}, 0), E_NOTIMPL);
    EXPECT_EQ(texture.create({4, 4, 2}, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, TextureType(8), {}, 0), E_NOTIMPL);
}

TEST_F(TextureZARNTest, FailedUpdateKeepsTheTextureAsItWas) {
    const hostimg::UniqueTexture first =
        makeTexture({pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::Texture2D, 4, 4, 1, 1, 1, 1});
    TextureZARN texture(TextureDesc{});
    ASSERT_TRUE(texture.upload(first));
    ID3D11ShaderResourceView* view = texture.shaderResourceView.get();
    const std::vector<uint8_t> before = d3d11gl::readTexture(immediate(), texture.resource.get());

    // No DXGI format holds three 8-bit channels.
    const hostimg::UniqueTexture untranslatable =
        makeTexture({pixtype::Format::R8G8B8_UNORM, hostimg::TextureDimension::Texture2D, 4, 4, 1, 1, 1, 1});
    ASSERT_FALSE(untranslatable.empty());
    EXPECT_FALSE(texture.upload(untranslatable));
    // A format the device cannot make a texture of.
    const hostimg::UniqueTexture unsupported =
        makeTexture({pixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::Texture2D, 1u << 16, 1, 1, 1, 1, 1});
    ASSERT_FALSE(unsupported.empty());
    EXPECT_FALSE(texture.upload(unsupported));
    EXPECT_TRUE(texture.isValid());
    EXPECT_EQ(texture.shaderResourceView.get(), view);
    EXPECT_EQ(texture.type, TextureType::Texture2D);
    EXPECT_EQ(texture.mipExtents[0].width, 4u);
    EXPECT_EQ(d3d11gl::readTexture(immediate(), texture.resource.get()), before);
}

TEST_F(TextureZARNTest, UnorderedAccessViewsExceptForCubes) {
    TextureZARN plain(TextureDesc{});
    ASSERT_EQ(plain.create({8, 8, 1}, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::Texture2D, {},
                           D3D11_BIND_UNORDERED_ACCESS),
              S_OK);
    ASSERT_TRUE(plain.unorderedAccessView);
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    plain.unorderedAccessView->GetDesc(&desc);
    EXPECT_EQ(desc.ViewDimension, D3D11_UAV_DIMENSION_TEXTURE2D);

    TextureZARN cube(TextureDesc{});
    EXPECT_EQ(cube.create({8, 8, 1}, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::TextureCube, {},
                          D3D11_BIND_UNORDERED_ACCESS),
              S_OK);
    EXPECT_TRUE(log.contains("Cannot create an unordered access view of a cube map")) << log.text();
    EXPECT_FALSE(cube.unorderedAccessView);
    EXPECT_TRUE(cube.isValid());
}

} // namespace
