#pragma once
// TEST FIXTURE, not a product back end: the GPU objects of the recording back
// end (RecordingBackend.h). They keep their descriptions and their bytes in
// memory, stand in for native objects with non-null dummy handles, and count
// what was done to them, so tests can check the engine's use of the GPU
// interfaces without a device.

#include "vandril/render/GpuResources.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/RenderTarget.h"
#include "vandril/render/Shader.h"

#include "hostimg/TextureView.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recording {

// Copies what fits from `offset` on; nothing when the offset lies past the end.
inline size_t copyClipped(std::span<std::byte> target, uint32_t offset, std::span<const std::byte> bytes) {
    if (offset >= target.size()) {
        return 0;
    }
    const size_t count = std::min(bytes.size(), target.size() - offset);
    if (count != 0) {
        std::memcpy(target.data() + offset, bytes.data(), count);
    }
    return count;
}

class RecordingTexture final : public Texture {
public:
    explicit RecordingTexture(TextureDesc textureDesc) : Texture(std::move(textureDesc)) {}

    bool isValid() const override { return valid; }
    void* nativeHandle() const override { return valid ? const_cast<RecordingTexture*>(this) : nullptr; }

    // Takes the view's shape as a device would; an empty view (or a forced
    // failure) keeps the previous contents and reports false.
    bool upload(const hostimg::TextureView& view, bool fail) {
        ++uploads;
        if (view.empty() || fail) {
            return false;
        }
        format = view.format();
        type = textureTypeOf(view.dimension(), view.arraySize());
        extent = view.mipExtent(0);
        mips = view.mips();
        arraySize = view.arraySize();
        valid = type != TextureType::None;
        return valid;
    }

    static TextureType textureTypeOf(hostimg::TextureDimension dimension, uint32_t layers) {
        using D = hostimg::TextureDimension;
        switch (dimension) {
        case D::Texture1D: return layers < 2 ? TextureType::Texture1D : TextureType::Texture1DArray;
        case D::Texture2D: return layers < 2 ? TextureType::Texture2D : TextureType::Texture2DArray;
        case D::Texture3D: return layers == 1 ? TextureType::Texture3D : TextureType::None;
        case D::TextureCube: return layers < 2 ? TextureType::TextureCube : TextureType::TextureCubeArray;
        }
        return TextureType::None;
    }

    bool valid = false;
    hostimg::Extent3D extent{};
    uint32_t mips = 0;
    uint32_t arraySize = 0;
    int uploads = 0;
};

class RecordingSampler final : public Sampler {
public:
    explicit RecordingSampler(const SamplerDesc& samplerDesc) : Sampler(samplerDesc) {}
    void* nativeHandle() const override { return const_cast<RecordingSampler*>(this); }
};

class RecordingConstantBuffer final : public ConstantBuffer {
public:
    explicit RecordingConstantBuffer(const ConstantBufferDesc& desc)
        : name(desc.name), tag(desc.tag), bytes(desc.size) {
        if (!desc.initialData.empty()) {
            copyClipped(bytes, 0, desc.initialData);
        }
    }

    void* nativeHandle() const override { return const_cast<RecordingConstantBuffer*>(this); }
    std::span<std::byte> map(uint32_t offset) override {
        ++maps;
        mapped = true;
        return offset < bytes.size() ? std::span<std::byte>(bytes).subspan(offset) : std::span<std::byte>();
    }
    void unmap() override { mapped = false; }

    std::string name;
    uint32_t tag = 0;
    std::vector<std::byte> bytes;
    bool mapped = false;
    int maps = 0;
    int updates = 0;
};

class RecordingVertexBuffer final : public VertexBuffer {
public:
    explicit RecordingVertexBuffer(const VertexBufferDesc& desc, uint32_t size)
        : VertexBuffer(size, desc.stride, desc.vertexCount), usage(desc.usage), bytes(size) {
        if (desc.initialData != nullptr) {
            std::memcpy(bytes.data(), desc.initialData, size);
        }
    }
    void* nativeHandle() const override { return const_cast<RecordingVertexBuffer*>(this); }
    void update(std::span<const std::byte> data, uint32_t offset) override {
        ++updates;
        copyClipped(bytes, offset, data);
    }

    uint8_t usage = 0;
    std::vector<std::byte> bytes;
    int updates = 0;
};

class RecordingIndexBuffer final : public IndexBuffer {
public:
    RecordingIndexBuffer(const IndexBufferDesc& desc, uint32_t size)
        : IndexBuffer(size, desc.indexCount), usage(desc.usage), bytes(size) {
        if (desc.initialData != nullptr) {
            std::memcpy(bytes.data(), desc.initialData, size);
        }
    }
    void* nativeHandle() const override { return const_cast<RecordingIndexBuffer*>(this); }
    void update(std::span<const std::byte> data, uint32_t offset) override {
        ++updates;
        copyClipped(bytes, offset, data);
    }

    uint8_t usage = 0;
    std::vector<std::byte> bytes;
    int updates = 0;
};

class RecordingVertexLayout final : public VertexLayout {
public:
    explicit RecordingVertexLayout(std::span<const VertexElement> layoutElements)
        : elements(layoutElements.begin(), layoutElements.end()) {}
    void* nativeHandle() const override { return created ? const_cast<RecordingVertexLayout*>(this) : nullptr; }

    std::vector<VertexElement> elements;
    // Set by the first draw, as a device makes its input layout then.
    bool created = false;
};

struct RecordingBlendState final : BlendState {
    using BlendState::BlendState;
};
struct RecordingRasterState final : RasterState {
    using RasterState::RasterState;
};
struct RecordingDepthStencilState final : DepthStencilState {
    using DepthStencilState::DepthStencilState;
};
struct RecordingRenderTexture final : RenderTexture {
    using RenderTexture::RenderTexture;
};
struct RecordingDepthStencilTexture final : DepthStencilTexture {
    using DepthStencilTexture::DepthStencilTexture;
};
struct RecordingRenderTarget final : RenderTarget {
    using RenderTarget::RenderTarget;
};

// A shader whose "compiler" reads declarations from the stage sources, one per
// line, so tests describe reflection in the source text itself:
//   constant <name> <hlsl type> [array count]
//   cbuffer <name> <size> [<member>:<hlsl type>[:<array count>] ...]
//   texture <name> <1d|1darray|2d|2darray|cube|cubearray|3d>
//   sampler <name>
//   controlpoints <n>               (hull stage: patch-list control points)
//   error|warning|info <text>       (a diagnostic at that line, column 1)
// Other lines are ignored. A present (non-empty) source makes a stage; an
// error leaves the shader with its messages only, like a failed compilation.
// Names are merged across stages in stage order, the first declaration kept;
// a buffer of a known name with other members is a buffer of its own.
class RecordingShader final : public Shader {
public:
    struct Constant {
        HashedString name;
        ShaderConstantType type = ShaderConstantType::Empty;
        uint32_t arrayCount = 1;
    };
    struct Buffer {
        HashedString name;
        uint32_t size = 0;
        std::vector<Constant> members;
    };
    struct TextureEntry {
        HashedString name;
        TextureType type = TextureType::None;
    };

    explicit RecordingShader(ShaderDesc shaderDesc) : Shader(std::move(shaderDesc)) {}

    void* nativeHandle() const override { return nullptr; }
    void* vertexStage() const override { return stageHandle(ShaderStage::Vertex); }
    void* hullStage() const override { return stageHandle(ShaderStage::Hull); }
    void* domainStage() const override { return stageHandle(ShaderStage::Domain); }
    void* geometryStage() const override { return stageHandle(ShaderStage::Geometry); }
    void* pixelStage() const override { return stageHandle(ShaderStage::Pixel); }
    bool isValid() const override { return stageMask != 0; }

    size_t constantCount() const override { return constants.size(); }
    ShaderConstantInfo constantInfo(size_t position) const override {
        if (position >= constants.size()) {
            return {};
        }
        const Constant& c = constants[position];
        return {ConstantKey(c.name, int32_t(position)), c.type, c.arrayCount, {}};
    }
    ConstantKey findConstant(uint64_t nameHash) const override { return findIn<ConstantKey>(constants, nameHash); }
    ConstantKey findConstant(std::string_view name) const override { return findIn<ConstantKey>(constants, name); }

    size_t constantBufferCount() const override { return buffers.size(); }
    ShaderConstantBufferInfo constantBufferInfo(size_t position) const override {
        if (position >= buffers.size()) {
            return {};
        }
        const Buffer& b = buffers[position];
        ShaderConstantBufferInfo info{ConstantBufferKey(b.name, int32_t(position)), b.size, {}};
        for (size_t i = 0; i < b.members.size(); ++i) {
            const Constant& m = b.members[i];
            info.members.push_back({ConstantKey(m.name, int32_t(i)), m.type, m.arrayCount, {}});
        }
        return info;
    }
    ConstantBufferKey findConstantBuffer(uint64_t nameHash) const override {
        return findIn<ConstantBufferKey>(buffers, nameHash);
    }
    ConstantBufferKey findConstantBuffer(std::string_view name) const override {
        return findIn<ConstantBufferKey>(buffers, name);
    }

    size_t textureCount() const override { return textures.size(); }
    ShaderTextureInfo textureInfo(size_t position) const override {
        if (position >= textures.size()) {
            return {};
        }
        return {TextureKey(textures[position].name, int32_t(position)), textures[position].type};
    }
    TextureKey findTexture(uint64_t nameHash) const override { return findIn<TextureKey>(textures, nameHash); }
    TextureKey findTexture(std::string_view name) const override { return findIn<TextureKey>(textures, name); }

    size_t samplerCount() const override { return samplers.size(); }
    SamplerKey samplerKey(size_t position) const override {
        return position < samplers.size() ? SamplerKey(samplers[position].name, int32_t(position)) : SamplerKey();
    }
    // Samplers are bound by their own name here, as on Direct3D 11.
    SamplerKey findSampler(uint64_t samplerNameHash, uint64_t) const override {
        return findIn<SamplerKey>(samplers, samplerNameHash);
    }
    SamplerKey findSampler(std::string_view samplerName) const override {
        return findIn<SamplerKey>(samplers, samplerName);
    }
    uint64_t passThrough(uint64_t value) const override { return value; }

    // Stores a value by the key's position (the not-found key and positions
    // out of range are ignored); returns whether it was stored.
    bool setConstant(const ConstantKey& key, const ShaderConstant& value) {
        if (key.index < 0 || size_t(key.index) >= constantValues.size()) {
            return false;
        }
        constantValues[size_t(key.index)] = value;
        constantsDirty = true;
        return true;
    }

    // Replaces messages, counts and reflection with those of `sources`.
    void compile(const ShaderSources& sources) {
        ++compilations;
        compileTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
        messages.clear();
        errorCount = warningCount = infoCount = 0;
        resetReflection();
        uint8_t mask = 0;
        for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
            if (ShaderSources::present(sources.stages[stage])) {
                mask |= stageBit(ShaderStage(stage));
                parseStage(stage, sources.stages[stage].characters());
            }
        }
        if (errorCount > 0) {
            resetReflection();
            return;
        }
        stageMask = mask;
        constantValues.assign(constants.size(), ShaderConstant());
    }

    std::vector<Constant> constants;
    std::vector<Buffer> buffers;
    std::vector<TextureEntry> textures;
    std::vector<TextureEntry> samplers;
    uint32_t controlPoints = 0;
    // The constant store the kernel's setConstant writes, by key position.
    std::vector<ShaderConstant> constantValues;
    bool constantsDirty = false;
    // Completed by the frame start after each (re)compilation; drawable then.
    bool completed = false;
    int compilations = 0;
    int constantUploads = 0;

private:
    void* stageHandle(ShaderStage stage) const {
        return (stageMask & stageBit(stage)) != 0 ? const_cast<uint8_t*>(&stageTags_[size_t(stage)]) : nullptr;
    }

    void resetReflection() {
        stageMask = 0;
        constants.clear();
        buffers.clear();
        textures.clear();
        samplers.clear();
        constantValues.clear();
        controlPoints = 0;
        constantsDirty = false;
    }

    template <typename Key, typename List>
    static Key findIn(const List& list, uint64_t hash) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name.hash() == hash) {
                return Key(list[i].name, int32_t(i));
            }
        }
        return Key();
    }
    template <typename Key, typename List>
    static Key findIn(const List& list, std::string_view name) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name.characters() == name) {
                return Key(list[i].name, int32_t(i));
            }
        }
        return Key();
    }
    static bool sameMembers(const Buffer& a, const Buffer& b) {
        return std::equal(a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
                          [](const Constant& x, const Constant& y) {
                              return x.name.hash() == y.name.hash() && x.type == y.type && x.arrayCount == y.arrayCount;
                          });
    }
    template <typename List>
    static bool declared(const List& list, std::string_view name) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name.characters() == name; });
    }

    static ShaderConstantType typeNamed(std::string_view name) {
        for (unsigned code = 0; code < kShaderConstantTypeCount; ++code) {
            if (name == hlslTypeName(ShaderConstantType(code))) {
                return ShaderConstantType(code);
            }
        }
        return ShaderConstantType::Empty;
    }
    static TextureType textureTypeNamed(std::string_view name) {
        constexpr std::array<std::string_view, 8> names{"none", "1d", "1darray", "2d", "2darray", "cube",
                                                        "cubearray", "3d"};
        for (size_t i = 0; i < names.size(); ++i) {
            if (name == names[i]) {
                return TextureType(i);
            }
        }
        return TextureType::None;
    }

    void addMessage(size_t stage, uint32_t lineNumber, const std::string& line, CompileMessageKind kind) {
        CompileMessage message;
        message.text = line;
        message.file = desc.stageFiles[stage];
        message.message = line;
        message.line = lineNumber;
        message.column = 1;
        message.columnCount = 1;
        message.kind = kind;
        messages.push_back(std::move(message));
        (kind == CompileMessageKind::Error ? errorCount : kind == CompileMessageKind::Warning ? warningCount
                                                                                              : infoCount) += 1;
    }

    void parseStage(size_t stage, std::string_view source) {
        std::istringstream lines{std::string(source)};
        std::string line;
        uint32_t lineNumber = 0;
        while (std::getline(lines, line)) {
            ++lineNumber;
            std::istringstream words(line);
            std::string word, name;
            words >> word >> name;
            if (word == "error" || word == "warning" || word == "info") {
                addMessage(stage, lineNumber, line,
                           word == "error"     ? CompileMessageKind::Error
                           : word == "warning" ? CompileMessageKind::Warning
                                               : CompileMessageKind::Info);
            } else if (word == "constant" && !declared(constants, name)) {
                std::string type;
                uint32_t count = 1;
                words >> type >> count;
                constants.push_back({HashedString(name), typeNamed(type), std::max<uint32_t>(count, 1)});
            } else if (word == "cbuffer") {
                Buffer buffer{HashedString(name), 0, {}};
                words >> buffer.size;
                for (std::string member; words >> member;) {
                    // <name>:<type>[:<array count>]
                    const size_t colon = member.find(':');
                    const std::string memberName = member.substr(0, colon);
                    std::string memberType = colon == std::string::npos ? "" : member.substr(colon + 1);
                    uint32_t count = 1;
                    if (const size_t second = memberType.find(':'); second != std::string::npos) {
                        count = std::max<uint32_t>(uint32_t(std::strtoul(memberType.c_str() + second + 1, nullptr, 10)), 1);
                        memberType.resize(second);
                    }
                    buffer.members.push_back({HashedString(memberName), typeNamed(memberType), count});
                }
                // Stages' buffers of one name share an entry when they declare the
                // same members, as the back end merges them; others get their own.
                const bool same = std::any_of(buffers.begin(), buffers.end(), [&](const Buffer& other) {
                    return other.name.hash() == buffer.name.hash() && sameMembers(other, buffer);
                });
                if (!same) {
                    buffers.push_back(std::move(buffer));
                }
            } else if (word == "texture" && !declared(textures, name)) {
                std::string kind;
                words >> kind;
                textures.push_back({HashedString(name), textureTypeNamed(kind)});
            } else if (word == "sampler" && !declared(samplers, name)) {
                samplers.push_back({HashedString(name), TextureType::None});
            } else if (word == "controlpoints" && stage == size_t(ShaderStage::Hull)) {
                controlPoints = uint32_t(std::strtoul(name.c_str(), nullptr, 10));
            }
        }
    }

    std::array<uint8_t, kShaderStageCount> stageTags_{};
};

} // namespace recording
