#include "trelvin/workspace/ConstantBufferFill.h"

#include "vandril/render/ConstantRegisters.h"

#include <algorithm>

void fillConstantBuffer(std::span<std::byte> mapped, std::span<const ConstantEntry> members) {
    for (const ConstantEntry& member : members) {
        if (member.key.index < 0 || size_t(member.key.index) >= mapped.size()) {
            continue;
        }
        const size_t offset = size_t(member.key.index);
        const size_t size = constantRegisterSize(member.value.type(), member.value.count(), member.rowMajor);
        packConstantRegisters(member.value, member.rowMajor,
                              mapped.subspan(offset, std::min(size, mapped.size() - offset)));
    }
}
