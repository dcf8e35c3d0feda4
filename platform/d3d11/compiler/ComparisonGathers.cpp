// A comparison gather compares the reference with one component of each of
// four texels. OpenGL compares only a depth texture's depth, its first and
// only component, and glslang 12 refuses the gathers of the other
// components; `GatherCmpRed`, `…Green`, `…Blue` and `…Alpha` become
// `GatherCmp`, which compares the first. (A depth texture has no other
// component to compare.)

#include "platform/d3d11/compiler/ConstructRewrites.h"

#include <SPIRV/spirv.hpp>

#include <cstring>
#include <map>

namespace d3d11gl {

using namespace rewriting;

namespace {

void comparisonGathers(const std::vector<Token>& t, std::vector<Edit>& edits)
{
    // A method: after a ".", its arguments perhaps given where a macro is used.
    for (size_t i = 1; i < t.size(); ++i) {
        const std::string& name = t[i].text;
        if (t[i].kind != Token::Ident || !isPunct(t, i - 1, ".")
            || (name != "GatherCmpRed" && name != "GatherCmpGreen" && name != "GatherCmpBlue"
                && name != "GatherCmpAlpha"))
            continue;
        edits.push_back({t[i].begin, name.size(), "GatherCmp"});
    }
}

} // namespace

std::vector<Edit> comparisonGatherEdits(const Tokens& tokens)
{
    std::vector<Edit> edits;
    comparisonGathers(tokens.code, edits);
    for (const auto& define : tokens.defines)
        comparisonGathers(define, edits);
    return edits;
}

void dropBiasOfComparisonGathers(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    constexpr uint32_t maskAt = 5; // words before the image operands
    bool biasLeft = false;
    std::vector<uint32_t> out(spirv.begin(), spirv.begin() + long(std::min(headerWords, spirv.size())));
    for (size_t at = headerWords; at < spirv.size();) {
        uint32_t words = spirv[at] >> 16;
        uint32_t opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return; // not a module to touch
        std::vector<uint32_t> instruction(spirv.begin() + long(at), spirv.begin() + long(at + words));
        bool gather = opcode == spv::OpImageDrefGather || opcode == spv::OpImageSparseDrefGather;
        if (gather && words > maskAt + 1 && (instruction[maskAt + 1] & spv::ImageOperandsBiasMask)) {
            // The bias is the first operand after the mask.
            instruction.erase(instruction.begin() + maskAt + 2);
            instruction[maskAt + 1] &= ~uint32_t(spv::ImageOperandsBiasMask);
            if (instruction[maskAt + 1] == 0 && instruction.size() == maskAt + 2)
                instruction.pop_back();
            instruction[0] = (uint32_t(instruction.size()) << 16) | opcode;
        } else if ((opcode == spv::OpImageGather || opcode == spv::OpImageSparseGather) && words > maskAt + 1
            && (instruction[maskAt + 1] & spv::ImageOperandsBiasMask)) {
            biasLeft = true;
        }
        out.insert(out.end(), instruction.begin(), instruction.end());
        at += words;
    }
    if (!biasLeft) {
        // The capability and the extension of gathers with a bias go too.
        static const char extension[] = "SPV_AMD_texture_gather_bias_lod";
        std::vector<uint32_t> kept(out.begin(), out.begin() + long(std::min(headerWords, out.size())));
        for (size_t at = headerWords; at < out.size();) {
            uint32_t words = out[at] >> 16;
            uint32_t opcode = out[at] & 0xFFFFu;
            bool drop = (opcode == spv::OpCapability && words == 2 && out[at + 1] == spv::CapabilityImageGatherBiasLodAMD)
                || (opcode == spv::OpExtension && words > 1 && (words - 1) * 4 >= sizeof extension
                    && std::memcmp(&out[at + 1], extension, sizeof extension) == 0);
            if (!drop)
                kept.insert(kept.end(), out.begin() + long(at), out.begin() + long(at + words));
            at += words;
        }
        out = std::move(kept);
    }
    if (out.size() >= headerWords)
        spirv = std::move(out);
}

void gathersOfFourOffsetsApart(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    constexpr uint32_t constOffset = spv::ImageOperandsConstOffsetMask;
    constexpr uint32_t constOffsets = spv::ImageOperandsConstOffsetsMask;
    if (spirv.size() < headerWords)
        return;
    // The arrays of offsets (their four constituents, or none for a null
    // constant) and the component type of each vector type.
    std::map<uint32_t, std::vector<uint32_t>> arrays;
    std::map<uint32_t, uint32_t> componentTypes;
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return; // not a module to touch
        if (opcode == spv::OpConstantComposite && words == 7)
            arrays[spirv[at + 2]] = {spirv[at + 3], spirv[at + 4], spirv[at + 5], spirv[at + 6]};
        else if (opcode == spv::OpConstantNull && words == 3)
            arrays[spirv[at + 2]] = {};
        else if (opcode == spv::OpTypeVector && words == 4)
            componentTypes[spirv[at + 1]] = spirv[at + 2];
        at += words;
    }
    uint32_t bound = spirv[3];
    std::vector<uint32_t> out(spirv.begin(), spirv.begin() + long(headerWords));
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        const bool gather = opcode == spv::OpImageGather || opcode == spv::OpImageDrefGather;
        auto offsets
            = gather && words == 8 && spirv[at + 6] == constOffsets ? arrays.find(spirv[at + 7]) : arrays.end();
        auto component = gather ? componentTypes.find(spirv[at + 1]) : componentTypes.end();
        if (offsets == arrays.end() || component == componentTypes.end()) {
            out.insert(out.end(), spirv.begin() + long(at), spirv.begin() + long(at + words));
            at += words;
            continue;
        }
        // Component k of the result is component k of a gather at offset k.
        const uint32_t resultType = spirv[at + 1], result = spirv[at + 2];
        uint32_t parts[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t gathered = bound++;
            if (offsets->second.empty()) {
                out.insert(out.end(),
                    {(6u << 16) | opcode, resultType, gathered, spirv[at + 3], spirv[at + 4], spirv[at + 5]});
            } else {
                out.insert(out.end(), {(8u << 16) | opcode, resultType, gathered, spirv[at + 3], spirv[at + 4],
                                          spirv[at + 5], constOffset, offsets->second[k]});
            }
            parts[k] = bound++;
            out.insert(out.end(), {(5u << 16) | spv::OpCompositeExtract, component->second, parts[k], gathered, k});
        }
        out.insert(out.end(),
            {(7u << 16) | spv::OpCompositeConstruct, resultType, result, parts[0], parts[1], parts[2], parts[3]});
        at += words;
    }
    out[3] = bound;
    spirv = std::move(out);
}

} // namespace d3d11gl
