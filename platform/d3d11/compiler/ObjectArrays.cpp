#include "platform/d3d11/compiler/ObjectArrays.h"

#include "platform/d3d11/compiler/SourceScanner.h"

#include <SPIRV/spirv.hpp>

#include <cstring>
#include <map>
#include <set>

namespace d3d11gl {
namespace {

constexpr size_t headerWords = 5;

using Instruction = std::vector<uint32_t>;

// The module's instructions after its header; empty when a word count is broken.
std::vector<Instruction> instructionsOf(const std::vector<uint32_t>& spirv)
{
    std::vector<Instruction> list;
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16;
        if (words == 0 || at + words > spirv.size())
            return {};
        list.emplace_back(spirv.begin() + long(at), spirv.begin() + long(at + words));
        at += words;
    }
    return list;
}

uint32_t opcodeOf(const Instruction& i) { return i[0] & 0xFFFFu; }

std::string nameText(const Instruction& i)
{
    const char* text = reinterpret_cast<const char*>(i.data() + 2);
    return std::string(text, strnlen(text, (i.size() - 2) * sizeof(uint32_t)));
}

Instruction nameInstruction(uint32_t id, const std::string& name)
{
    Instruction i{0, id};
    std::vector<uint32_t> words((name.size() + 4) / 4, 0);
    for (size_t k = 0; k < name.size(); ++k)
        words[k / 4] |= uint32_t(static_cast<unsigned char>(name[k])) << (8 * (k % 4));
    i.insert(i.end(), words.begin(), words.end());
    i[0] = (uint32_t(i.size()) << 16) | spv::OpName;
    return i;
}

// The types that are or hold an object: images, samplers, sampled images,
// arrays and structures of them, pointers to them.
std::set<uint32_t> objectTypes(const std::vector<Instruction>& list)
{
    std::set<uint32_t> types;
    for (const Instruction& i : list) {
        addObjectType(i.data(), i.size(), types);
        switch (opcodeOf(i)) {
        case spv::OpTypeStruct:
            for (size_t k = 2; k < i.size(); ++k)
                if (types.count(i[k]))
                    types.insert(i[1]);
            break;
        case spv::OpTypePointer:
            if (types.count(i[3]))
                types.insert(i[1]);
            break;
        default:
            break;
        }
    }
    return types;
}

} // namespace

void addObjectType(const uint32_t* w, size_t words, std::set<uint32_t>& types)
{
    switch (w[0] & 0xFFFFu) {
    case spv::OpTypeImage:
    case spv::OpTypeSampler:
    case spv::OpTypeSampledImage:
        if (words > 1)
            types.insert(w[1]);
        break;
    case spv::OpTypeArray:
    case spv::OpTypeRuntimeArray:
        if (words > 2 && types.count(w[2]))
            types.insert(w[1]);
        break;
    default:
        break;
    }
}

std::vector<std::string> objectLocalsLeft(const std::vector<uint32_t>& spirv)
{
    const std::vector<Instruction> list = instructionsOf(spirv);
    const std::set<uint32_t> types = objectTypes(list);
    std::map<uint32_t, std::string> named;
    std::vector<std::string> left;
    for (const Instruction& i : list) {
        if (opcodeOf(i) == spv::OpName && i.size() > 2)
            named[i[1]] = nameText(i);
        else if (opcodeOf(i) == spv::OpVariable && i.size() >= 4 && i[3] == spv::StorageClassFunction
            && types.count(i[1]))
            left.push_back(named.count(i[2]) ? named[i[2]] : std::string());
    }
    return left;
}

std::vector<std::string> splitSamplerArrays(std::vector<uint32_t>& spirv)
{
    std::vector<Instruction> list = instructionsOf(spirv);
    if (list.empty())
        return {};
    std::set<uint32_t> samplers;
    std::map<uint32_t, uint32_t> samplerArrays; // array type -> its element type
    std::map<uint32_t, uint32_t> pointees;      // UniformConstant pointer type -> pointee
    std::map<uint32_t, uint32_t> constants;     // 32-bit integer constant -> value
    std::map<uint32_t, uint32_t> arrays;        // variable -> pointer type
    std::map<uint32_t, std::string> named;
    std::map<uint32_t, uint32_t> bindings, sets;
    for (const Instruction& i : list) {
        switch (opcodeOf(i)) {
        case spv::OpTypeSampler:
            samplers.insert(i[1]);
            break;
        case spv::OpTypeArray:
            if (samplers.count(i[2]))
                samplerArrays[i[1]] = i[2];
            break;
        case spv::OpTypePointer:
            if (i[2] == spv::StorageClassUniformConstant)
                pointees[i[1]] = i[3];
            break;
        case spv::OpConstant:
            if (i.size() == 4)
                constants[i[2]] = i[3];
            break;
        case spv::OpVariable:
            if (auto p = pointees.find(i[1]); p != pointees.end() && samplerArrays.count(p->second))
                arrays[i[2]] = i[1];
            break;
        case spv::OpName:
            if (i.size() > 2)
                named[i[1]] = nameText(i);
            break;
        case spv::OpDecorate:
            if (i.size() == 4 && i[2] == spv::DecorationBinding)
                bindings[i[1]] = i[3];
            else if (i.size() == 4 && i[2] == spv::DecorationDescriptorSet)
                sets[i[1]] = i[3];
            break;
        default:
            break;
        }
    }
    if (arrays.empty())
        return {};
    // Each array's uses: access chains of one constant index, whose results
    // only loads read, and loads of the whole array (as glslang passes an
    // entry point's parameter), whose values only extracts of one element
    // read. Any other use leaves the array whole.
    struct Use {
        std::map<uint32_t, uint32_t> chains; // access chain or extract result -> element
        bool whole = false;
    };
    std::map<uint32_t, Use> uses;
    std::map<uint32_t, uint32_t> chainArray; // access chain result -> array variable
    std::map<uint32_t, uint32_t> loadArray;  // whole load result -> array variable
    std::map<uint32_t, uint32_t> extractArray; // extract of an element of a whole load -> array variable
    // Only the functions' instructions use the arrays: before them, words of
    // names and strings (a decoration's "T") may equal an array's id.
    bool inFunctions = false;
    for (const Instruction& i : list) {
        const uint32_t op = opcodeOf(i);
        inFunctions = inFunctions || op == spv::OpFunction;
        if (!inFunctions)
            continue;
        if ((op == spv::OpAccessChain || op == spv::OpInBoundsAccessChain) && i.size() >= 4 && arrays.count(i[3])) {
            Use& use = uses[i[3]];
            if (i.size() == 5 && constants.count(i[4])) {
                use.chains[i[2]] = constants[i[4]];
                chainArray[i[2]] = i[3];
            } else {
                use.whole = true;
            }
            continue;
        }
        if (op == spv::OpLoad && i.size() == 4 && arrays.count(i[3])) {
            loadArray[i[2]] = i[3];
            continue;
        }
        if (op == spv::OpCompositeExtract && i.size() == 5 && loadArray.count(i[3])) {
            uses[loadArray[i[3]]].chains[i[2]] = i[4];
            extractArray[i[2]] = loadArray[i[3]];
            continue;
        }
        // A load reads an element through the chain; any other use of the
        // chain or of a whole load, and any use of the array itself, takes
        // the array whole.
        const size_t first = op == spv::OpLoad && i.size() >= 4 && chainArray.count(i[3]) ? 4 : 1;
        for (size_t k = first; k < i.size(); ++k) {
            if (arrays.count(i[k]))
                uses[i[k]].whole = true;
            if (auto c = chainArray.find(i[k]); c != chainArray.end())
                uses[c->second].whole = true;
            if (auto l = loadArray.find(i[k]); l != loadArray.end())
                uses[l->second].whole = true;
        }
    }
    std::vector<std::string> left;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> elementVariables; // array -> element -> variable
    uint32_t bound = spirv[3];
    for (const auto& [array, use] : uses) {
        if (use.whole || use.chains.empty() || !bindings.count(array)) {
            if (use.whole)
                left.push_back(named.count(array) ? named[array] : std::string());
            continue;
        }
        for (const auto& [chain, element] : use.chains)
            if (!elementVariables[array].count(element))
                elementVariables[array][element] = bound++;
    }
    if (elementVariables.empty())
        return left;
    std::map<uint32_t, uint32_t> replaced; // access chain or extract result -> element variable
    for (const auto& [chain, array] : chainArray)
        if (elementVariables.count(array))
            replaced[chain] = elementVariables[array][uses[array].chains[chain]];
    for (const auto& [extract, array] : extractArray)
        if (elementVariables.count(array))
            replaced[extract] = elementVariables[array][uses[array].chains[extract]];
    // The pointer type of each split array's elements: the module's, or one
    // declared before the array.
    std::map<uint32_t, uint32_t> elementPointers; // element type -> UniformConstant pointer to it
    for (const auto& [pointer, pointee] : pointees)
        elementPointers.emplace(pointee, pointer);
    std::map<uint32_t, uint32_t> declaredPointers; // array variable -> pointer type to declare before it
    auto elementPointerOf = [&](uint32_t array) {
        const uint32_t element = samplerArrays[pointees[arrays[array]]];
        auto [found, added] = elementPointers.emplace(element, bound);
        if (added)
            declaredPointers[array] = bound++;
        return found->second;
    };
    std::map<uint32_t, uint32_t> pointerOfArray;
    for (const auto& [array, elements] : elementVariables)
        pointerOfArray[array] = elementPointerOf(array);
    std::vector<Instruction> out;
    for (const Instruction& i : list) {
        const uint32_t op = opcodeOf(i);
        if (op == spv::OpName && elementVariables.count(i[1])) {
            for (const auto& [element, variable] : elementVariables[i[1]])
                out.push_back(nameInstruction(variable, nameText(i) + samplerElementInfix + std::to_string(element)));
            continue;
        }
        if (op == spv::OpDecorate && elementVariables.count(i[1])) {
            for (const auto& [element, variable] : elementVariables[i[1]]) {
                Instruction d = i;
                d[1] = variable;
                if (d[2] == spv::DecorationBinding)
                    d[3] += element;
                out.push_back(d);
            }
            continue;
        }
        if (op == spv::OpVariable && elementVariables.count(i[2])) {
            if (auto declared = declaredPointers.find(i[2]); declared != declaredPointers.end())
                out.push_back({(4u << 16) | spv::OpTypePointer, declared->second, spv::StorageClassUniformConstant,
                    samplerArrays[pointees[i[1]]]});
            for (const auto& [element, variable] : elementVariables[i[2]])
                out.push_back({(4u << 16) | spv::OpVariable, pointerOfArray[i[2]], variable,
                    spv::StorageClassUniformConstant});
            continue;
        }
        if ((op == spv::OpAccessChain || op == spv::OpInBoundsAccessChain) && replaced.count(i[2]))
            continue;
        if (op == spv::OpLoad && i.size() == 4 && loadArray.count(i[2]) && elementVariables.count(loadArray[i[2]]))
            continue;
        if (op == spv::OpLoad && i.size() >= 4 && replaced.count(i[3])) {
            Instruction load = i;
            load[3] = replaced[i[3]];
            out.push_back(load);
            continue;
        }
        if (op == spv::OpCompositeExtract && replaced.count(i[2])) {
            out.push_back({(4u << 16) | spv::OpLoad, i[1], i[2], replaced[i[2]]});
            continue;
        }
        out.push_back(i);
    }
    std::vector<uint32_t> result(spirv.begin(), spirv.begin() + headerWords);
    result[3] = bound;
    for (const Instruction& i : out)
        result.insert(result.end(), i.begin(), i.end());
    spirv = std::move(result);
    return left;
}

} // namespace d3d11gl
