#include "platform/d3d11/compiler/ConstantOffsets.h"

#include <SPIRV/spirv.hpp>

#include <cstddef>
#include <map>
#include <set>

namespace d3d11gl {

namespace {

struct Loop {
    uint32_t header = 0;
    uint32_t merge = 0;
    size_t controlWord = 0; // index of the loop-control mask in the module
};

bool isDref(uint32_t opcode)
{
    switch (opcode) {
    case spv::OpImageSampleDrefImplicitLod:
    case spv::OpImageSampleDrefExplicitLod:
    case spv::OpImageSampleProjDrefImplicitLod:
    case spv::OpImageSampleProjDrefExplicitLod:
    case spv::OpImageSparseSampleDrefImplicitLod:
    case spv::OpImageSparseSampleDrefExplicitLod:
    case spv::OpImageSparseSampleProjDrefImplicitLod:
    case spv::OpImageSparseSampleProjDrefExplicitLod:
        return true;
    default:
        return false;
    }
}

// Sampling and fetching; gathers take any offset in GLSL.
bool takesConstantOffsetOnly(uint32_t opcode)
{
    return (opcode >= spv::OpImageSampleImplicitLod && opcode <= spv::OpImageFetch)
        || (opcode >= spv::OpImageSparseSampleImplicitLod && opcode <= spv::OpImageSparseFetch);
}

// The id of the Offset (or ConstOffset) image operand of the instruction at
// `at`, or 0.
uint32_t offsetOperand(const std::vector<uint32_t>& spirv, size_t at, uint32_t words, uint32_t opcode,
    uint32_t which = spv::ImageOperandsOffsetMask)
{
    size_t maskIndex = isDref(opcode) ? 6 : 5;
    if (words <= maskIndex)
        return 0;
    uint32_t mask = spirv[at + maskIndex];
    if (!(mask & which))
        return 0;
    if (which == spv::ImageOperandsConstOffsetMask)
        mask &= ~uint32_t(spv::ImageOperandsConstOffsetMask);
    size_t index = maskIndex + 1;
    index += (mask & spv::ImageOperandsBiasMask) ? 1 : 0;
    index += (mask & spv::ImageOperandsLodMask) ? 1 : 0;
    index += (mask & spv::ImageOperandsGradMask) ? 2 : 0;
    index += (mask & spv::ImageOperandsConstOffsetMask) ? 1 : 0;
    return index < words ? spirv[at + index] : 0;
}

} // namespace

std::optional<int32_t> offsetOutOfRange(const std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::map<uint32_t, int32_t> scalars;                 // integer constants
    std::map<uint32_t, std::vector<uint32_t>> composites; // their constituents
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return std::nullopt;
        const uint32_t* w = &spirv[at];
        if (opcode == spv::OpConstant && words == 4)
            scalars[w[2]] = int32_t(w[3]);
        else if (opcode == spv::OpConstantComposite && words > 3)
            composites[w[2]].assign(w + 3, w + words);
        else if (takesConstantOffsetOnly(opcode)) {
            for (uint32_t which : {uint32_t(spv::ImageOperandsConstOffsetMask), uint32_t(spv::ImageOperandsOffsetMask)}) {
                const uint32_t offset = offsetOperand(spirv, at, words, opcode, which);
                std::vector<uint32_t> parts{offset};
                if (auto composite = composites.find(offset); composite != composites.end())
                    parts = composite->second;
                for (uint32_t part : parts)
                    if (auto value = scalars.find(part); value != scalars.end() && (value->second < -8 || value->second > 7))
                        return value->second;
            }
        }
        at += words;
    }
    return std::nullopt;
}

bool constantIndexOutOfRange(const std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::map<uint32_t, uint32_t> scalars;                 // integer constants
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> arrays; // element type, length constant
    std::map<uint32_t, std::vector<uint32_t>> members;   // structures' member types
    std::map<uint32_t, uint32_t> elementTypes;           // vectors' and matrices'
    std::map<uint32_t, uint32_t> pointees;               // pointer types' pointee
    std::map<uint32_t, uint32_t> typeOf;                 // pointers' types
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return false;
        const uint32_t* w = &spirv[at];
        if (opcode == spv::OpConstant && words == 4)
            scalars[w[2]] = w[3];
        else if (opcode == spv::OpTypeArray && words == 4)
            arrays[w[1]] = {w[2], w[3]};
        else if (opcode == spv::OpTypeStruct)
            members[w[1]].assign(w + 2, w + words);
        else if ((opcode == spv::OpTypeVector || opcode == spv::OpTypeMatrix || opcode == spv::OpTypeRuntimeArray)
            && words >= 3)
            elementTypes[w[1]] = w[2];
        else if (opcode == spv::OpTypePointer && words == 4)
            pointees[w[1]] = w[3];
        else if ((opcode == spv::OpVariable || opcode == spv::OpFunctionParameter) && words >= 3)
            typeOf[w[2]] = w[1];
        else if ((opcode == spv::OpAccessChain || opcode == spv::OpInBoundsAccessChain) && words >= 4) {
            typeOf[w[2]] = w[1];
            auto base = typeOf.find(w[3]);
            auto pointee = base == typeOf.end() ? pointees.end() : pointees.find(base->second);
            uint32_t type = pointee == pointees.end() ? 0 : pointee->second;
            for (uint32_t k = 4; k < words && type != 0; ++k) {
                auto index = scalars.find(w[k]);
                if (auto array = arrays.find(type); array != arrays.end()) {
                    auto length = scalars.find(array->second.second);
                    if (index != scalars.end() && length != scalars.end() && index->second >= length->second)
                        return true;
                    type = array->second.first;
                } else if (auto structure = members.find(type); structure != members.end()) {
                    type = index != scalars.end() && index->second < structure->second.size()
                        ? structure->second[index->second]
                        : 0;
                } else if (auto element = elementTypes.find(type); element != elementTypes.end()) {
                    type = element->second;
                } else {
                    type = 0;
                }
            }
        }
        at += words;
    }
    return false;
}

int markLoopsOfVariableOffsets(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::set<uint32_t> constants;
    std::map<uint32_t, std::vector<uint32_t>> successors;
    std::set<uint32_t> offsetBlocks; // blocks holding a variable offset
    std::vector<Loop> loops;
    uint32_t block = 0;
    for (size_t at = headerWords; at < spirv.size();) {
        uint32_t words = spirv[at] >> 16;
        uint32_t opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return 0;
        const uint32_t* w = &spirv[at];
        switch (opcode) {
        case spv::OpConstantTrue:
        case spv::OpConstantFalse:
        case spv::OpConstant:
        case spv::OpConstantComposite:
        case spv::OpConstantNull:
            if (words > 2)
                constants.insert(w[2]);
            break;
        case spv::OpLabel:
            block = w[1];
            successors[block];
            break;
        case spv::OpLoopMerge:
            if (words > 3)
                loops.push_back({block, w[1], at + 3});
            break;
        case spv::OpBranch:
            successors[block].push_back(w[1]);
            break;
        case spv::OpBranchConditional:
            successors[block].push_back(w[2]);
            successors[block].push_back(w[3]);
            break;
        case spv::OpSwitch:
            successors[block].push_back(w[2]);
            for (size_t k = 4; k < words; k += 2)
                successors[block].push_back(w[k]);
            break;
        default:
            if (takesConstantOffsetOnly(opcode)) {
                uint32_t offset = offsetOperand(spirv, at, words, opcode);
                if (offset != 0 && !constants.count(offset))
                    offsetBlocks.insert(block);
            }
            break;
        }
        at += words;
    }
    int marked = 0;
    for (const Loop& loop : loops) {
        // The loop's blocks: those reached from its header short of its merge block.
        std::set<uint32_t> body{loop.header};
        std::vector<uint32_t> pending{loop.header};
        bool holdsOffset = false;
        while (!pending.empty() && !holdsOffset) {
            uint32_t b = pending.back();
            pending.pop_back();
            holdsOffset = offsetBlocks.count(b) > 0;
            for (uint32_t s : successors[b])
                if (s != loop.merge && body.insert(s).second)
                    pending.push_back(s);
        }
        uint32_t& control = spirv[loop.controlWord];
        if (!holdsOffset || (control & spv::LoopControlUnrollMask))
            continue;
        control = (control | spv::LoopControlUnrollMask) & ~uint32_t(spv::LoopControlDontUnrollMask);
        ++marked;
    }
    return marked;
}

} // namespace d3d11gl
