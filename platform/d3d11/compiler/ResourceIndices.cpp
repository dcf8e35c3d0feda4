#include "platform/d3d11/compiler/ResourceIndices.h"

#include <SPIRV/spirv.hpp>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>

namespace d3d11gl {

namespace {

// Instructions of a function that give no value.
bool givesNoValue(uint32_t opcode)
{
    switch (opcode) {
    case spv::OpNop:
    case spv::OpLine:
    case spv::OpNoLine:
    case spv::OpStore:
    case spv::OpCopyMemory:
    case spv::OpCopyMemorySized:
    case spv::OpImageWrite:
    case spv::OpEmitVertex:
    case spv::OpEndPrimitive:
    case spv::OpEmitStreamVertex:
    case spv::OpEndStreamPrimitive:
    case spv::OpControlBarrier:
    case spv::OpMemoryBarrier:
    case spv::OpAtomicStore:
    case spv::OpLoopMerge:
    case spv::OpSelectionMerge:
    case spv::OpLabel:
    case spv::OpBranch:
    case spv::OpBranchConditional:
    case spv::OpSwitch:
    case spv::OpKill:
    case spv::OpReturn:
    case spv::OpReturnValue:
    case spv::OpUnreachable:
    case spv::OpLifetimeStart:
    case spv::OpLifetimeStop:
    case spv::OpFunctionEnd:
    case spv::OpTerminateInvocation:
    case spv::OpDemoteToHelperInvocation:
    case spv::OpBeginInvocationInterlockEXT:
    case spv::OpEndInvocationInterlockEXT:
        return true;
    default:
        return false;
    }
}

// Values the program reads from what it is given when it runs: images,
// samplers and buffers read, derivatives, atomics, a buffer's length.
bool readsAtRunTime(uint32_t opcode)
{
    return (opcode >= spv::OpImageSampleImplicitLod && opcode <= spv::OpImageQuerySamples)
        || (opcode >= spv::OpImageSparseSampleImplicitLod && opcode <= spv::OpImageSparseRead)
        || (opcode >= spv::OpDPdx && opcode <= spv::OpFwidthCoarse)
        || (opcode >= spv::OpAtomicLoad && opcode <= spv::OpAtomicXor && opcode != spv::OpAtomicStore)
        || opcode == spv::OpArrayLength;
}

struct Block {
    size_t terminator = 0;   // index of its last instruction
    size_t mergeAt = 0;      // its OpLoopMerge or OpSelectionMerge, 0 for none
    std::vector<uint32_t> successors;
    std::vector<uint32_t> predecessors;
};

class Module {
public:
    explicit Module(const std::vector<uint32_t>& words)
        : spirv(words)
    {
    }

    bool read();
    // The name of the first array indexed at run time; `place` takes its
    // access's OpLine where one is given.
    std::optional<std::string> firstRuntimeIndex(std::optional<SourcePlace>* place = nullptr);
    // The least marker in [first, last] combined by exclusive or with a
    // value known only at run time.
    std::optional<uint32_t> firstRuntimeMarker(uint32_t first, uint32_t last);

private:
    const std::vector<uint32_t>& spirv;
    std::set<uint32_t> constants;
    std::map<uint32_t, uint32_t> constantWords; // 32-bit integer constant -> its word
    std::map<uint32_t, size_t> definitions; // value -> its instruction
    std::map<uint32_t, uint32_t> variables;  // variable -> storage class
    std::map<uint32_t, uint32_t> blockOf;    // value -> block defining it
    std::map<uint32_t, Block> blocks;
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> stores; // root variable -> (pointer, value)
    std::map<uint32_t, uint32_t> arrayElement; // array type -> element type
    std::map<uint32_t, uint32_t> pointee;      // pointer type -> pointed type
    std::map<uint32_t, std::string> names;
    std::set<uint32_t> runtime;                // values known only at run time
    std::set<uint32_t> runtimeWritten;         // variables given such values
    std::vector<size_t> accessChains;
    std::map<size_t, SourcePlace> accessLines; // access chain -> the OpLine before it

    uint32_t op(size_t at) const { return spirv[at] & 0xFFFFu; }
    uint32_t count(size_t at) const { return spirv[at] >> 16; }
    uint32_t rootOf(uint32_t pointer, std::vector<uint32_t>* indices) const;
    bool atRunTime(uint32_t value);
    void findRuntimeValues();
    bool conditionAtRunTime(uint32_t block);
    bool loopAtRunTime(uint32_t header);
    std::vector<uint32_t> loopBody(uint32_t header) const;
};

bool Module::read()
{
    constexpr size_t headerWords = 5;
    uint32_t block = 0;
    bool inFunction = false;
    std::map<uint32_t, std::string> strings; // OpString's
    std::optional<SourcePlace> line;
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = count(at), opcode = op(at);
        if (words == 0 || at + words > spirv.size())
            return false;
        const uint32_t* w = &spirv[at];
        switch (opcode) {
        case spv::OpString:
            if (words > 2) {
                const char* text = reinterpret_cast<const char*>(&w[2]);
                strings[w[1]] = std::string(text, strnlen(text, (words - 2) * sizeof(uint32_t)));
            }
            break;
        case spv::OpLine:
            if (words == 4)
                line = SourcePlace{strings[w[1]], w[2], w[3]};
            break;
        case spv::OpNoLine:
            line.reset();
            break;
        case spv::OpName:
            if (words > 2) {
                const char* text = reinterpret_cast<const char*>(&w[2]);
                names[w[1]] = std::string(text, strnlen(text, (words - 2) * sizeof(uint32_t)));
            }
            break;
        case spv::OpTypeArray:
        case spv::OpTypeRuntimeArray:
            if (words > 2)
                arrayElement[w[1]] = w[2];
            break;
        case spv::OpTypePointer:
            if (words > 3)
                pointee[w[1]] = w[3];
            break;
        case spv::OpFunction:
            inFunction = true;
            break;
        case spv::OpFunctionEnd:
            inFunction = false;
            break;
        case spv::OpLabel:
            block = w[1];
            blocks[block];
            line.reset();
            break;
        default:
            break;
        }
        if (opcode >= spv::OpConstantTrue && opcode <= spv::OpSpecConstantOp && words > 2)
            constants.insert(w[2]);
        if (opcode == spv::OpConstant && words == 4)
            constantWords[w[2]] = w[3];
        if (opcode == spv::OpVariable && words > 3) {
            variables[w[2]] = w[3];
            definitions[w[2]] = at;
        } else if (inFunction && opcode != spv::OpFunction && !givesNoValue(opcode) && words > 2) {
            definitions[w[2]] = at;
            blockOf[w[2]] = block;
        }
        if (inFunction && block) {
            Block& b = blocks[block];
            switch (opcode) {
            case spv::OpLoopMerge:
            case spv::OpSelectionMerge:
                b.mergeAt = at;
                break;
            case spv::OpBranch:
                b.successors = {w[1]};
                b.terminator = at;
                break;
            case spv::OpBranchConditional:
                b.successors = {w[2], w[3]};
                b.terminator = at;
                break;
            case spv::OpSwitch:
                b.successors = {w[2]};
                for (size_t k = 4; k + 1 < words; k += 2)
                    b.successors.push_back(w[k + 1]);
                b.terminator = at;
                break;
            case spv::OpReturn:
            case spv::OpReturnValue:
            case spv::OpKill:
            case spv::OpUnreachable:
            case spv::OpTerminateInvocation:
                b.terminator = at;
                break;
            case spv::OpAccessChain:
            case spv::OpInBoundsAccessChain:
                accessChains.push_back(at);
                if (line)
                    accessLines[at] = *line;
                break;
            default:
                break;
            }
        }
        at += words;
    }
    for (auto& [label, b] : blocks)
        for (uint32_t s : b.successors)
            blocks[s].predecessors.push_back(label);
    for (size_t at = headerWords; at < spirv.size(); at += count(at))
        if (op(at) == spv::OpStore && count(at) > 2)
            stores[rootOf(spirv[at + 1], nullptr)].emplace_back(spirv[at + 1], spirv[at + 2]);
    return true;
}

// The variable (or other value) a pointer points into, through access
// chains and copies; their indices are added to `indices`.
uint32_t Module::rootOf(uint32_t pointer, std::vector<uint32_t>* indices) const
{
    for (int depth = 0; depth < 64; ++depth) {
        const auto def = definitions.find(pointer);
        if (def == definitions.end())
            return pointer;
        const size_t at = def->second;
        const uint32_t opcode = op(at), words = count(at);
        if ((opcode == spv::OpAccessChain || opcode == spv::OpInBoundsAccessChain || opcode == spv::OpPtrAccessChain)
            && words > 3) {
            if (indices)
                for (size_t k = 4; k < words; ++k)
                    indices->push_back(spirv[at + k]);
            pointer = spirv[at + 3];
        } else if (opcode == spv::OpCopyObject && words > 3) {
            pointer = spirv[at + 3];
        } else {
            return pointer;
        }
    }
    return pointer;
}

// The blocks of a loop: those reached from its header short of its merge.
std::vector<uint32_t> Module::loopBody(uint32_t header) const
{
    const Block& h = blocks.at(header);
    const uint32_t merge = spirv[h.mergeAt + 1];
    std::set<uint32_t> body{header};
    std::vector<uint32_t> pending{header};
    while (!pending.empty()) {
        const uint32_t b = pending.back();
        pending.pop_back();
        const auto found = blocks.find(b);
        if (found == blocks.end())
            continue;
        for (uint32_t s : found->second.successors)
            if (s != merge && body.insert(s).second)
                pending.push_back(s);
    }
    return {body.begin(), body.end()};
}

// The condition a block ends on is known only at run time.
bool Module::conditionAtRunTime(uint32_t label)
{
    const auto found = blocks.find(label);
    if (found == blocks.end() || !found->second.terminator)
        return false;
    const size_t at = found->second.terminator;
    if (op(at) == spv::OpBranchConditional || op(at) == spv::OpSwitch)
        return runtime.count(spirv[at + 1]) > 0;
    return false;
}

// A loop whose counters Direct3D's compiler cannot know: a [loop] loop (not
// unrolled), or one whose every exit depends on values of run time (no
// bound known while compiling).
bool Module::loopAtRunTime(uint32_t header)
{
    const Block& h = blocks.at(header);
    if (spirv[h.mergeAt + 3] & spv::LoopControlDontUnrollMask)
        return true;
    const std::vector<uint32_t> body = loopBody(header);
    const std::set<uint32_t> inBody(body.begin(), body.end());
    for (uint32_t label : body) {
        const Block& b = blocks.at(label);
        if (!b.terminator || (op(b.terminator) != spv::OpBranchConditional && op(b.terminator) != spv::OpSwitch))
            continue;
        bool leaves = false;
        for (uint32_t s : b.successors)
            leaves = leaves || !inBody.count(s);
        if (leaves && !conditionAtRunTime(label))
            return false;
    }
    return true;
}

// Whether a value is known only at run time, given what is known of the
// values it is made of (`runtime`).
bool Module::atRunTime(uint32_t value)
{
    const auto def = definitions.find(value);
    if (def == definitions.end() || constants.count(value))
        return false;
    const size_t at = def->second;
    const uint32_t opcode = op(at), words = count(at);
    const uint32_t* w = &spirv[at];
    auto anyOf = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < words; ++k)
            if (runtime.count(w[k]))
                return true;
        return false;
    };
    if (readsAtRunTime(opcode))
        return true;
    if (opcode == spv::OpLoad && words > 3) {
        std::vector<uint32_t> indices;
        const uint32_t root = rootOf(w[3], &indices);
        for (uint32_t index : indices)
            if (runtime.count(index))
                return true;
        const auto variable = variables.find(root);
        if (variable != variables.end() && variable->second != spv::StorageClassFunction
            && variable->second != spv::StorageClassPrivate && variable->second != spv::StorageClassOutput)
            return true; // uniforms, constant buffers, inputs, buffers
        return runtimeWritten.count(root) > 0;
    }
    if (opcode == spv::OpPhi) {
        if (anyOf(3, words))
            return true;
        const uint32_t block = blockOf[value];
        const Block& b = blocks[block];
        if (b.mergeAt && op(b.mergeAt) == spv::OpLoopMerge)
            return loopAtRunTime(block);
        bool differ = false;
        for (size_t k = 5; k < words; k += 2)
            differ = differ || w[k] != w[3];
        if (!differ)
            return false;
        // The branches that choose among the phi's values: the construct it
        // merges, and the branch each way in comes from.
        for (const auto& [label, other] : blocks) {
            if (!other.mergeAt || spirv[other.mergeAt + 1] != block)
                continue;
            if (op(other.mergeAt) == spv::OpLoopMerge) {
                for (uint32_t inner : loopBody(label))
                    if (conditionAtRunTime(inner))
                        return true;
            } else if (conditionAtRunTime(label)) {
                return true;
            }
        }
        for (size_t k = 4; k < words; k += 2) {
            uint32_t from = w[k];
            for (int step = 0; step < 64; ++step) {
                const Block& p = blocks[from];
                if (p.successors.size() > 1) {
                    if (conditionAtRunTime(from))
                        return true;
                    break;
                }
                if (p.predecessors.size() != 1)
                    break;
                from = p.predecessors.front();
            }
        }
        return false;
    }
    if (opcode == spv::OpCompositeExtract)
        return anyOf(3, 4);
    if (opcode == spv::OpCompositeInsert || opcode == spv::OpVectorShuffle)
        return anyOf(3, 5);
    if (opcode == spv::OpExtInst)
        return anyOf(5, words);
    if (opcode == spv::OpVariable || opcode == spv::OpFunctionParameter || opcode == spv::OpFunctionCall
        || opcode == spv::OpUndef)
        return false;
    return anyOf(3, words);
}

// Values known only at run time grow from their sources through what is
// made of them until no more change (loop counters feed themselves).
void Module::findRuntimeValues()
{
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [root, written] : stores)
            for (const auto& [pointer, stored] : written) {
                std::vector<uint32_t> indices{stored};
                rootOf(pointer, &indices);
                for (uint32_t index : indices)
                    if (runtime.count(index))
                        runtimeWritten.insert(root);
            }
        for (const auto& [value, at] : definitions)
            if (!runtime.count(value) && atRunTime(value)) {
                runtime.insert(value);
                changed = true;
            }
    }
}

std::optional<std::string> Module::firstRuntimeIndex(std::optional<SourcePlace>* place)
{
    std::vector<std::pair<size_t, size_t>> sites; // access chain, index's word
    for (size_t at : accessChains) {
        const uint32_t words = count(at), base = spirv[at + 3];
        const auto variable = variables.find(base);
        if (variable == variables.end()
            || (variable->second != spv::StorageClassUniformConstant && variable->second != spv::StorageClassUniform
                && variable->second != spv::StorageClassStorageBuffer))
            continue;
        // The indices that choose among the array's resources: one per
        // dimension of the array (a buffer's own elements follow).
        const auto pointerType = definitions.find(base);
        uint32_t type = pointee.count(spirv[pointerType->second + 1]) ? pointee[spirv[pointerType->second + 1]] : 0;
        for (size_t k = 4; k < words && arrayElement.count(type); ++k, type = arrayElement[type])
            if (!constants.count(spirv[at + k]))
                sites.emplace_back(at, k);
    }
    if (sites.empty())
        return std::nullopt;
    findRuntimeValues();
    for (const auto& [at, k] : sites)
        if (runtime.count(spirv[at + k])) {
            if (place && accessLines.count(at))
                *place = accessLines[at];
            return names.count(spirv[at + 3]) ? names[spirv[at + 3]] : std::string();
        }
    return std::nullopt;
}

std::optional<uint32_t> Module::firstRuntimeMarker(uint32_t first, uint32_t last)
{
    std::vector<std::pair<uint32_t, uint32_t>> marked; // marker, the value combined with it
    for (const auto& [value, at] : definitions) {
        if (op(at) != spv::OpBitwiseXor || count(at) != 5)
            continue;
        for (int side = 0; side < 2; ++side) {
            const auto word = constantWords.find(spirv[at + 3 + side]);
            if (word != constantWords.end() && word->second >= first && word->second <= last)
                marked.emplace_back(word->second, spirv[at + 4 - side]);
        }
    }
    if (marked.empty())
        return std::nullopt;
    findRuntimeValues();
    std::optional<uint32_t> least;
    for (const auto& [marker, value] : marked)
        if (runtime.count(value) && (!least || marker < *least))
            least = marker;
    return least;
}

} // namespace

std::optional<uint32_t> runtimeMarkedIndex(const std::vector<uint32_t>& spirv, uint32_t first, uint32_t last)
{
    Module module(spirv);
    if (!module.read())
        return std::nullopt;
    return module.firstRuntimeMarker(first, last);
}

std::optional<std::string> runtimeResourceIndex(const std::vector<uint32_t>& spirv)
{
    Module module(spirv);
    if (!module.read())
        return std::nullopt;
    return module.firstRuntimeIndex();
}

std::optional<SourcePlace> runtimeResourceIndexPlace(const std::vector<uint32_t>& spirvWithLines)
{
    Module module(spirvWithLines);
    std::optional<SourcePlace> place;
    if (module.read())
        module.firstRuntimeIndex(&place);
    return place;
}

} // namespace d3d11gl
