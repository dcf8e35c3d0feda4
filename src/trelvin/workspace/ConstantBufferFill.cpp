#include "trelvin/workspace/ConstantBufferFill.h"

#include <algorithm>
#include <cstring>

void fillConstantBuffer(std::span<std::byte> mapped, std::span<const ConstantEntry> members) {
    for (const ConstantEntry& member : members) {
        if (member.key.index < 0 || size_t(member.key.index) >= mapped.size()) {
            continue;
        }
        const size_t offset = size_t(member.key.index);
        const size_t bytes = std::min(member.value.byteSize(), mapped.size() - offset);
        std::memcpy(mapped.data() + offset, member.value.data(), bytes);
    }
}
