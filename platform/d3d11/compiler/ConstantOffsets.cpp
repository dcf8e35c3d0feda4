#include "platform/d3d11/compiler/ConstantOffsets.h"

#include "platform/d3d11/compiler/ObjectArrays.h"

#include <SPIRV/spirv.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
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

int foldComposedOffsets(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    if (spirv.size() <= headerWords)
        return 0;
    std::map<uint32_t, uint32_t> typeOf;                       // result id -> its type id
    std::map<uint32_t, uint32_t> componentCount;               // int or vector type -> its components
    std::map<uint32_t, uint32_t> componentType;                // vector type -> its component type
    std::map<uint32_t, std::pair<size_t, uint32_t>> defined;   // result id -> its instruction and opcode
    std::set<uint32_t> scalarConstants;
    std::map<std::vector<uint32_t>, uint32_t> composites;      // type and constituents -> constant
    size_t declarationsEnd = 0; // where the first function begins
    std::vector<std::pair<size_t, size_t>> offsets; // an access, and the index of its mask word
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return 0;
        const uint32_t* w = &spirv[at];
        if (opcode == spv::OpFunction && declarationsEnd == 0)
            declarationsEnd = at;
        if (opcode == spv::OpTypeInt && words >= 2)
            componentCount[w[1]] = 1;
        else if (opcode == spv::OpTypeVector && words >= 4) {
            componentCount[w[1]] = w[3];
            componentType[w[1]] = w[2];
        }
        if (opcode == spv::OpConstant && words == 4)
            scalarConstants.insert(w[2]);
        if (opcode == spv::OpConstantComposite && words > 3) {
            std::vector<uint32_t> key{w[1]};
            key.insert(key.end(), w + 3, w + words);
            composites.emplace(key, w[2]);
        }
        // Values of integer types, constants and those of the functions'
        // bodies (whose instructions of no result type hold no type first).
        if (words >= 3 && componentCount.count(w[1])
            && (declarationsEnd != 0 || opcode == spv::OpConstant || opcode == spv::OpConstantComposite)) {
            typeOf[w[2]] = w[1];
            defined[w[2]] = {at, opcode};
        }
        if (takesConstantOffsetOnly(opcode) && offsetOperand(spirv, at, words, opcode) != 0)
            offsets.push_back({at, isDref(opcode) ? 6 : 5});
        at += words;
    }
    if (offsets.empty() || declarationsEnd == 0)
        return int(offsets.size());
    // The constant scalar of each component of `id`, 0 where one is no constant.
    std::function<std::vector<uint32_t>(uint32_t, int)> components = [&](uint32_t id, int depth) {
        std::vector<uint32_t> none;
        const auto type = typeOf.find(id);
        if (type == typeOf.end() || !componentCount.count(type->second))
            return none;
        const uint32_t count = componentCount[type->second];
        std::vector<uint32_t> unknown(count, 0);
        if (scalarConstants.count(id))
            return std::vector<uint32_t>{id};
        const auto d = defined.find(id);
        if (d == defined.end() || depth > 16)
            return unknown;
        const uint32_t* w = &spirv[d->second.first];
        const uint32_t words = w[0] >> 16;
        std::vector<uint32_t> out;
        switch (d->second.second) {
        case spv::OpConstantComposite:
        case spv::OpCompositeConstruct: {
            // One constituent of a type not known here (a value of another
            // type converted) fills what the others leave.
            std::vector<std::vector<uint32_t>> parts;
            size_t known = 0, unknownParts = 0;
            for (uint32_t k = 3; k < words; ++k) {
                parts.push_back(components(w[k], depth + 1));
                known += parts.back().size();
                unknownParts += parts.back().empty() ? 1 : 0;
            }
            if (unknownParts > 1 || known > count || (unknownParts == 0 && known != count))
                return unknown;
            for (const std::vector<uint32_t>& part : parts)
                if (part.empty())
                    out.insert(out.end(), count - known, 0u);
                else
                    out.insert(out.end(), part.begin(), part.end());
            return out;
        }
        case spv::OpCopyObject:
            return words == 4 ? components(w[3], depth + 1) : unknown;
        case spv::OpCompositeExtract: {
            if (words != 5)
                return unknown;
            const std::vector<uint32_t> whole = components(w[3], depth + 1);
            return w[4] < whole.size() ? std::vector<uint32_t>{whole[w[4]]} : unknown;
        }
        case spv::OpCompositeInsert: {
            if (words != 6)
                return unknown;
            std::vector<uint32_t> whole = components(w[4], depth + 1);
            const std::vector<uint32_t> part = components(w[3], depth + 1);
            if (w[5] >= whole.size() || part.size() != 1)
                return unknown;
            whole[w[5]] = part[0];
            return whole;
        }
        case spv::OpVectorShuffle: {
            if (words < 5)
                return unknown;
            const std::vector<uint32_t> first = components(w[3], depth + 1), second = components(w[4], depth + 1);
            for (uint32_t k = 5; k < words; ++k) {
                const uint32_t pick = w[k];
                out.push_back(pick < first.size() ? first[pick]
                        : pick - first.size() < second.size() && !first.empty() ? second[pick - first.size()]
                                                                                : 0);
            }
            return out.size() == count ? out : unknown;
        }
        default:
            return unknown;
        }
    };
    std::vector<uint32_t> added; // new constants, before the first function
    uint32_t& bound = spirv[3];
    int left = 0;
    for (const auto& [at, maskIndex] : offsets) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        const uint32_t offset = offsetOperand(spirv, at, words, opcode);
        const auto type = typeOf.find(offset);
        if (scalarConstants.count(offset) || composites.end() != std::find_if(composites.begin(), composites.end(),
                [&](const auto& c) { return c.second == offset; }))
            continue;
        ++left;
        if (type == typeOf.end())
            continue;
        const std::vector<uint32_t> parts = components(offset, 0);
        if (parts.empty() || std::find(parts.begin(), parts.end(), 0u) != parts.end())
            continue;
        // The constants must be of the offset's own component type.
        const uint32_t element = componentType.count(type->second) ? componentType[type->second] : type->second;
        if (std::any_of(parts.begin(), parts.end(), [&](uint32_t p) { return typeOf[p] != element; }))
            continue;
        uint32_t constant = parts.front();
        if (parts.size() > 1 || componentType.count(type->second)) {
            std::vector<uint32_t> key{type->second};
            key.insert(key.end(), parts.begin(), parts.end());
            auto found = composites.find(key);
            if (found == composites.end()) {
                found = composites.emplace(key, bound++).first;
                added.push_back(uint32_t((3 + parts.size()) << 16) | spv::OpConstantComposite);
                added.push_back(type->second);
                added.push_back(found->second);
                added.insert(added.end(), parts.begin(), parts.end());
            }
            constant = found->second;
        }
        // Offset and ConstOffset stand at one place among the operands.
        uint32_t& mask = spirv[at + maskIndex];
        for (uint32_t k = uint32_t(maskIndex) + 1; k < words; ++k)
            if (spirv[at + k] == offset && k == uint32_t(maskIndex) + 1 + ((mask & spv::ImageOperandsBiasMask) ? 1 : 0)
                    + ((mask & spv::ImageOperandsLodMask) ? 1 : 0) + ((mask & spv::ImageOperandsGradMask) ? 2 : 0)) {
                spirv[at + k] = constant;
                mask = (mask & ~uint32_t(spv::ImageOperandsOffsetMask)) | spv::ImageOperandsConstOffsetMask;
                --left;
                break;
            }
    }
    if (!added.empty())
        spirv.insert(spirv.begin() + std::ptrdiff_t(declarationsEnd), added.begin(), added.end());
    return left;
}

int markLoopsOfVariableOffsets(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::set<uint32_t> constants;
    std::map<uint32_t, std::vector<uint32_t>> successors;
    std::set<uint32_t> offsetBlocks; // blocks holding a variable offset, or a variable index of objects
    std::set<uint32_t> objectIndexBlocks; // those holding a variable index of objects
    std::vector<Loop> loops;
    uint32_t block = 0;
    // Objects: Direct3D's compiler unrolls a loop whose counter picks an
    // element of an array of samplers, or of a local (a parameter, a copy)
    // of objects, so that each read names one resource.
    std::set<uint32_t> objectTypes, samplerTypes, samplerArrays;
    std::set<uint32_t> objectPointers; // pointers that must be indexed by constants
    std::set<uint32_t> objectVariables;
    for (size_t at = headerWords; at < spirv.size();) {
        uint32_t words = spirv[at] >> 16;
        uint32_t opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return 0;
        const uint32_t* w = &spirv[at];
        addObjectType(w, words, objectTypes);
        switch (opcode) {
        case spv::OpConstantTrue:
        case spv::OpConstantFalse:
        case spv::OpConstant:
        case spv::OpConstantComposite:
        case spv::OpConstantNull:
            if (words > 2)
                constants.insert(w[2]);
            break;
        case spv::OpTypeSampler:
            samplerTypes.insert(w[1]);
            break;
        case spv::OpTypeArray:
        case spv::OpTypeRuntimeArray:
            if (samplerTypes.count(w[2]) || samplerArrays.count(w[2]))
                samplerArrays.insert(w[1]);
            break;
        case spv::OpTypeStruct:
            for (size_t k = 2; k < words; ++k)
                if (objectTypes.count(w[k]))
                    objectTypes.insert(w[1]);
            break;
        case spv::OpTypePointer:
            if (words == 4
                && ((w[2] == spv::StorageClassFunction && objectTypes.count(w[3]))
                    || (w[2] == spv::StorageClassUniformConstant && samplerArrays.count(w[3]))))
                objectPointers.insert(w[1]);
            break;
        case spv::OpVariable:
            if (words >= 4 && objectPointers.count(w[1]))
                objectVariables.insert(w[2]);
            break;
        case spv::OpAccessChain:
        case spv::OpInBoundsAccessChain:
            if (words >= 4 && objectVariables.count(w[3]))
                for (size_t k = 4; k < words; ++k)
                    if (!constants.count(w[k])) {
                        offsetBlocks.insert(block);
                        objectIndexBlocks.insert(block);
                    }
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
        bool holdsOffset = false, holdsObjectIndexOnly = true;
        while (!pending.empty()) {
            uint32_t b = pending.back();
            pending.pop_back();
            if (offsetBlocks.count(b)) {
                holdsOffset = true;
                holdsObjectIndexOnly = holdsObjectIndexOnly && objectIndexBlocks.count(b) > 0;
            }
            for (uint32_t s : successors[b])
                if (s != loop.merge && body.insert(s).second)
                    pending.push_back(s);
        }
        uint32_t& control = spirv[loop.controlWord];
        if (!holdsOffset || (control & spv::LoopControlUnrollMask))
            continue;
        // A loop marked [loop] stays a loop where it picks objects alone:
        // its counter is known only at run time (X3512, ResourceIndices.h).
        if ((control & spv::LoopControlDontUnrollMask) && holdsObjectIndexOnly)
            continue;
        control = (control | spv::LoopControlUnrollMask) & ~uint32_t(spv::LoopControlDontUnrollMask);
        ++marked;
    }
    return marked;
}

} // namespace d3d11gl
