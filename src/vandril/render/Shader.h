#pragma once
// A compiled shader program as the graphics plug-in hands it out, and the keys
// that name its reflected bindings (constants, constant buffers, textures,
// samplers). Keys cross the plug-in boundary by reference and by value, so
// their layout ({vtable, name, index}) is shared by both sides.

#include "vandril/render/HashedString.h"

#include <concepts>
#include <cstdint>
#include <utility>

class Shader {
public:
    // The common base of the four key kinds; every operation that takes or
    // returns a key uses the derived kind that fits it.
    struct ShaderKey {
        constexpr ShaderKey() noexcept = default;
        ShaderKey(HashedString keyName, int32_t keyIndex) noexcept : name(std::move(keyName)), index(keyIndex) {}
        ShaderKey(const ShaderKey&) = default;
        ShaderKey(ShaderKey&&) noexcept = default;
        ShaderKey& operator=(const ShaderKey&) = default;
        ShaderKey& operator=(ShaderKey&&) noexcept = default;
        virtual ~ShaderKey() = default;

        // Equal when the indices and the names' hashes are equal: how a key
        // that a find operation returned is tested against the not-found key.
        template <std::derived_from<ShaderKey> Key>
        friend bool operator==(const Key& a, const Key& b) noexcept {
            return a.index == b.index && a.name.hash() == b.name.hash();
        }
        // Ordered by the name's hash alone (unsigned), the index taking no
        // part, so keys of one name with different indices are equivalent.
        template <std::derived_from<ShaderKey> Key>
        friend bool operator<(const Key& a, const Key& b) noexcept {
            return a.name.hash() < b.name.hash();
        }

        // The binding's name as the shader declares it; empty when not found.
        HashedString name;
        // Position in the shader's reflection list of this kind (for a
        // constant: in its list of reflected constants); -1 when not found.
        int32_t index = -1;
    };

    // Each kind has one program-wide not-found key (empty name, index -1),
    // which a default-constructed key equals. They need no start-up work.
    struct ConstantKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const ConstantKey invalid;
    };
    struct ConstantBufferKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const ConstantBufferKey invalid;
    };
    struct TextureKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const TextureKey invalid;
    };
    struct SamplerKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const SamplerKey invalid;
    };

    virtual ~Shader() = default;
};
