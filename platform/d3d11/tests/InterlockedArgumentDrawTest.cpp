// The Interlocked* operations convert their value arguments to the types of
// their parameters, as any call does: uint for the methods of a read-write
// byte-address buffer, the element's int or uint for the functions on a
// structured buffer's member, a typed buffer's or a texture's element. Each
// row draws one pixel whose pixel stage runs every operation (Add, And, Or,
// Xor, Min, Max, Exchange, CompareExchange, CompareStore, with and without
// original_value where it may be left out) with one kind of argument (int or
// uint literal, int or uint variable, bool, float literal; a uint, int,
// float or bool vector too, whose first component the operation takes, for
// the value and for the comparand) on its own
// element of one kind of read-write resource, and stores each original value
// 32 elements on, taken in a variable of the element's type or of the other
// signedness (the same bits). The words expected are computed here from the operations'
// documented semantics: the argument converted to the destination's type
// (a float truncated toward zero, a bool as 1), Min and Max signed on int
// destinations and unsigned on uint ones.

#include "platform/d3d11/internal/Readback.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace d3d11gl;
using namespace d3d11gl::test;

namespace interlocked_argument_test {

enum class Resource { ByteAddress, Structured, Typed, Texture1D, Texture2D, Texture3D };

struct Kind {
    const char* name;
    Resource resource;
    bool isInt; // of the element
};

const Kind kinds[] = {
    {"RWByteAddressBuffer", Resource::ByteAddress, false},
    {"RWStructuredBufferInt", Resource::Structured, true},
    {"RWStructuredBufferUint", Resource::Structured, false},
    {"RWBufferInt", Resource::Typed, true},
    {"RWBufferUint", Resource::Typed, false},
    {"RWTexture1DInt", Resource::Texture1D, true},
    {"RWTexture1DUint", Resource::Texture1D, false},
    {"RWTexture2DInt", Resource::Texture2D, true},
    {"RWTexture2DUint", Resource::Texture2D, false},
    {"RWTexture3DInt", Resource::Texture3D, true},
    {"RWTexture3DUint", Resource::Texture3D, false},
};

struct Argument {
    const char* name;
    const char* declaration; // in the pixel stage, before the operations; pos.x is 0.5
    const char* expression;
    uint32_t word; // its value converted to a 32-bit int or uint (the same bits)
};

const Argument arguments[] = {
    {"IntLiteral", "", "-3", uint32_t(-3)},
    {"UintLiteral", "", "5u", 5},
    {"IntVariable", "int n = int(pos.x) - 3;", "n", uint32_t(-3)},
    {"UintVariable", "uint n = uint(pos.x) + 5u;", "n", 5},
    {"Bool", "bool n = pos.x > 0;", "n", 1},
    {"FloatLiteral", "", "2.75", 2},
    // A vector given for a scalar parameter is truncated to its first
    // component, then converted, as for any scalar parameter.
    {"UintVector", "uint2 n = uint2(uint(pos.x) + 5u, 7u);", "n", 5},
    {"IntVector", "int3 n = int3(int(pos.x) - 3, 1, 2);", "n", uint32_t(-3)},
    {"FloatVector", "float2 n = float2(pos.x + 2.25, 9.5);", "n", 2},
    {"BoolVector", "bool4 n = bool4(pos.x > 0, false, false, false);", "n", 1},
};

enum class Op { Add, And, Or, Xor, Min, Max, Exchange, CompareArgument, CompareValue, StoreArgument, StoreValue };

struct Operation {
    const char* method;
    Op op;
    bool original; // original_value given
    uint32_t initial; // the destination's word before the draw; the argument's where 0 in CompareArgument rows
};

constexpr uint32_t other = 9; // the value given where the argument is compared
constexpr uint32_t compared = 4; // the destination and its comparand where the argument is the value

const Operation operations[] = {
    {"InterlockedAdd", Op::Add, false, 10},
    {"InterlockedAdd", Op::Add, true, 10},
    {"InterlockedAnd", Op::And, false, 0x0FF0F0F6},
    {"InterlockedAnd", Op::And, true, 0x0FF0F0F6},
    {"InterlockedOr", Op::Or, false, 0x0FF0F0F0},
    {"InterlockedOr", Op::Or, true, 0x0FF0F0F0},
    {"InterlockedXor", Op::Xor, false, 0x0FF0F0F6},
    {"InterlockedXor", Op::Xor, true, 0x0FF0F0F6},
    {"InterlockedMin", Op::Min, false, 1},
    {"InterlockedMin", Op::Min, true, 1},
    {"InterlockedMax", Op::Max, false, 1},
    {"InterlockedMax", Op::Max, true, 1},
    {"InterlockedExchange", Op::Exchange, true, 0x12345},
    {"InterlockedCompareExchange", Op::CompareArgument, true, 0},
    {"InterlockedCompareExchange", Op::CompareValue, true, compared},
    {"InterlockedCompareStore", Op::StoreArgument, false, 0},
    {"InterlockedCompareStore", Op::StoreValue, false, compared},
};

constexpr uint32_t count = std::size(operations);
constexpr uint32_t originals = 32; // where the original values go, elements on
constexpr uint32_t elements = 64;

uint32_t initialWord(const Operation& o, const Argument& a)
{
    return o.op == Op::CompareArgument || o.op == Op::StoreArgument ? a.word : o.initial;
}

// The destination's word after the operation, by the documented semantics.
uint32_t resultWord(const Operation& o, uint32_t before, uint32_t a, bool isInt)
{
    switch (o.op) {
    case Op::Add: return before + a;
    case Op::And: return before & a;
    case Op::Or: return before | a;
    case Op::Xor: return before ^ a;
    case Op::Min: return isInt ? uint32_t(std::min(int32_t(before), int32_t(a))) : std::min(before, a);
    case Op::Max: return isInt ? uint32_t(std::max(int32_t(before), int32_t(a))) : std::max(before, a);
    case Op::Exchange: return a;
    case Op::CompareArgument:
    case Op::StoreArgument: return before == a ? other : before;
    case Op::CompareValue:
    case Op::StoreValue: return before == compared ? a : before;
    }
    return before;
}

std::string pixelSource(const Kind& k, const Argument& a, bool otherOriginal)
{
    const std::string type = k.isInt ? "int" : "uint";
    const std::string originalType = k.isInt != otherOriginal ? "int" : "uint";
    const std::string suffix = k.isInt ? "" : "u";
    std::string declaration;
    switch (k.resource) {
    case Resource::ByteAddress: declaration = "RWByteAddressBuffer r : register(u1);"; break;
    case Resource::Structured:
        declaration = "struct S { " + type + " pad; " + type + " v; };\nRWStructuredBuffer<S> r : register(u1);";
        break;
    case Resource::Typed: declaration = "RWBuffer<" + type + "> r : register(u1);"; break;
    case Resource::Texture1D: declaration = "RWTexture1D<" + type + "> r : register(u1);"; break;
    case Resource::Texture2D: declaration = "RWTexture2D<" + type + "> r : register(u1);"; break;
    case Resource::Texture3D: declaration = "RWTexture3D<" + type + "> r : register(u1);"; break;
    }
    // The destination of element e, as the functions take it.
    auto element = [&](uint32_t e) {
        const std::string n = std::to_string(e);
        switch (k.resource) {
        case Resource::ByteAddress: return n;
        case Resource::Structured: return "r[" + n + "].v";
        case Resource::Typed:
        case Resource::Texture1D: return "r[" + n + "]";
        case Resource::Texture2D: return "r[uint2(" + n + ", 0)]";
        case Resource::Texture3D: return "r[uint3(" + n + ", 0, 0)]";
        }
        return n;
    };
    auto call = [&](const std::string& method, uint32_t e, const std::string& rest) {
        if (k.resource == Resource::ByteAddress)
            return "r." + method + "(" + std::to_string(e * 4) + ", " + rest + ");\n";
        return method + "(" + element(e) + ", " + rest + ");\n";
    };
    auto store = [&](uint32_t e, const std::string& value) {
        if (k.resource == Resource::ByteAddress)
            return "r.Store(" + std::to_string(e * 4) + ", " + value + ");\n";
        return element(e) + " = " + value + ";\n";
    };
    const std::string arg = a.expression;
    const std::string otherLiteral = std::to_string(other) + suffix;
    const std::string comparedLiteral = std::to_string(compared) + suffix;
    std::string body;
    for (uint32_t e = 0; e < count; ++e) {
        const Operation& o = operations[e];
        std::string rest;
        switch (o.op) {
        case Op::CompareArgument:
        case Op::StoreArgument: rest = arg + ", " + otherLiteral; break;
        case Op::CompareValue:
        case Op::StoreValue: rest = comparedLiteral + ", " + arg; break;
        default: rest = arg; break;
        }
        if (o.original) {
            const std::string name = "o" + std::to_string(e);
            body += "    " + originalType + " " + name + ";\n    " + call(o.method, e, rest + ", " + name) + "    "
                + store(originals + e, name);
        } else {
            body += "    " + call(o.method, e, rest);
        }
    }
    return declaration + "\nuint main(float4 pos : SV_Position) : SV_Target\n{\n    " + a.declaration + "\n" + body
        + "    return 1;\n}\n";
}

struct Case {
    size_t kind;
    size_t argument;
    bool otherOriginal; // original_value's variable of the other signedness
};

class InterlockedArgumentDrawTest : public DrawTest, public testing::WithParamInterface<Case> {};

TEST_P(InterlockedArgumentDrawTest, ArgumentsConvertToTheParameterTypes)
{
    const Kind& k = kinds[GetParam().kind];
    const Argument& a = arguments[GetParam().argument];
    const std::string source = pixelSource(k, a, GetParam().otherOriginal);
    Com<ID3D11PixelShader> p = ps(source.c_str());
    ASSERT_TRUE(p.get()) << source;

    // The words of the elements in order (a structured element's member only).
    std::vector<uint32_t> words(elements, 0);
    for (uint32_t e = 0; e < count; ++e)
        words[e] = initialWord(operations[e], a);
    const bool structured = k.resource == Resource::Structured;
    std::vector<uint32_t> data(structured ? elements * 2 : elements, 0);
    for (uint32_t e = 0; e < elements; ++e)
        data[structured ? e * 2 + 1 : e] = words[e];

    const DXGI_FORMAT format = k.isInt ? DXGI_FORMAT_R32_SINT : DXGI_FORMAT_R32_UINT;
    Com<ID3D11Resource> resource;
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = format;
    D3D11_SUBRESOURCE_DATA init{data.data(), UINT(elements * 4), UINT(elements * 4)};
    switch (k.resource) {
    case Resource::ByteAddress:
    case Resource::Structured:
    case Resource::Typed: {
        D3D11_BUFFER_DESC bd{UINT(data.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0, 0};
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        d.Buffer = {0, elements, 0};
        if (k.resource == Resource::ByteAddress) {
            bd.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
            d.Format = DXGI_FORMAT_R32_TYPELESS;
            d.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
        } else if (structured) {
            bd.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
            bd.StructureByteStride = 8;
            d.Format = DXGI_FORMAT_UNKNOWN;
        }
        Com<ID3D11Buffer> b;
        ASSERT_EQ(device->CreateBuffer(&bd, &init, b.out()), S_OK);
        resource = Com<ID3D11Resource>(b.get());
        b.get()->AddRef();
        break;
    }
    case Resource::Texture1D: {
        D3D11_TEXTURE1D_DESC td{elements, 1, 1, format, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0};
        Com<ID3D11Texture1D> t;
        ASSERT_EQ(device->CreateTexture1D(&td, &init, t.out()), S_OK);
        d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1D;
        resource = Com<ID3D11Resource>(t.get());
        t.get()->AddRef();
        break;
    }
    case Resource::Texture2D: {
        D3D11_TEXTURE2D_DESC td{elements, 1, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0};
        Com<ID3D11Texture2D> t;
        ASSERT_EQ(device->CreateTexture2D(&td, &init, t.out()), S_OK);
        d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        resource = Com<ID3D11Resource>(t.get());
        t.get()->AddRef();
        break;
    }
    case Resource::Texture3D: {
        D3D11_TEXTURE3D_DESC td{elements, 1, 1, 1, format, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0};
        Com<ID3D11Texture3D> t;
        ASSERT_EQ(device->CreateTexture3D(&td, &init, t.out()), S_OK);
        d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
        d.Texture3D = {0, 0, 1};
        resource = Com<ID3D11Resource>(t.get());
        t.get()->AddRef();
        break;
    }
    }
    Com<ID3D11UnorderedAccessView> view;
    ASSERT_EQ(device->CreateUnorderedAccessView(resource.get(), &d, view.out()), S_OK);

    Target target = makeTarget(1, 1, DXGI_FORMAT_R32_UINT);
    ID3D11RenderTargetView* rtvs[] = {target.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {view.get()};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    D3D11_VIEWPORT vp{0, 0, 1, 1, 0, 1};
    context->RSSetViewports(1, &vp);
    fullScreen(p.get());

    std::vector<uint8_t> bytes = k.resource == Resource::ByteAddress || structured || k.resource == Resource::Typed
        ? readBuffer(context, resource.get())
        : readTexture(context, resource.get());
    ASSERT_EQ(bytes.size(), data.size() * 4);
    std::vector<uint32_t> got(data.size());
    std::memcpy(got.data(), bytes.data(), bytes.size());
    for (uint32_t e = 0; e < count; ++e) {
        const Operation& o = operations[e];
        const uint32_t before = initialWord(o, a);
        const uint32_t at = structured ? e * 2 + 1 : e;
        const uint32_t originalAt = structured ? (originals + e) * 2 + 1 : originals + e;
        EXPECT_EQ(got[at], resultWord(o, before, a.word, k.isInt))
            << o.method << (o.original ? " with original_value" : "") << ", element " << e;
        EXPECT_EQ(got[originalAt], o.original ? before : 0u)
            << o.method << "'s original_value, element " << e;
    }
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (size_t kind = 0; kind < std::size(kinds); ++kind)
        for (size_t argument = 0; argument < std::size(arguments); ++argument)
            for (bool otherOriginal : {false, true})
                out.push_back({kind, argument, otherOriginal});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Draws, InterlockedArgumentDrawTest, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string(kinds[info.param.kind].name) + arguments[info.param.argument].name
            + (info.param.otherOriginal ? "OriginalOfOtherType" : "");
    });

} // namespace interlocked_argument_test
